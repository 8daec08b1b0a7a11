// Runs the scroller on any scroll text with any scroller state and font and colour tables: a
// fresh image in graphics mode, then frame passes of scroller_update, bounce_step and
// composite_and_present. Nothing may read or write outside the image's fields (a field array's
// index past its end fails an assertion; the sanitizers catch the rest) and every pass must
// return. Input: 64 bytes over ScrollerState but ColourMap (45 used, to script_pos), 16 over
// FontHeights and 16 over SystemFontSelectors, 9 over GradientLengths and 18 over
// ColourPatternOffsets, then the script text.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "image/intro_image.h"
#include "pc/machine.h"
#include "platform/vga_display.h"
#include "scroller/scroller.h"

namespace {

constexpr std::size_t state_bytes = 0x8D4A - 0x8C1D - 256;  // ScrollerState without ColourMap
constexpr std::size_t head = 64 + 16 + 16 + 9 + 18;
constexpr int passes = 120;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < head) return 0;
  std::vector<std::uint8_t> bytes(image::image_size);
  pc::Machine machine;
  const auto memory = machine.load(pc::Machine::image_segment, bytes);
  const image::IntroImage image(image::IntroImage::Bytes(memory.data(), image::image_size),
                                pc::Machine::image_segment);
  image::write_listed_values(image);
  static_assert(state_bytes <= 64);
  // band_y .. bounce_mode (11 bytes), then scroll_speed .. script_pos.
  std::copy_n(data, 11, image.scroller_state().begin());
  std::copy_n(data + 11, state_bytes - 11, image.scroller_state().begin() + 11 + 256);
  std::copy_n(data + 64, 16, image.area_bytes(image::Area::main, 0xA8A7, 16).begin());
  std::copy_n(data + 80, 16, image.area_bytes(image::Area::main, 0xA8B7, 16).begin());
  std::copy_n(data + 96, 9, image.area_bytes(image::Area::main, 0xA8D1, 9).begin());
  std::copy_n(data + 105, 18, image.area_bytes(image::Area::main, 0x587A, 18).begin());
  std::ranges::fill(image.script_text(), std::uint8_t{0});
  std::copy_n(data + head, std::min(size - head, image::script_text_size),
              image.script_text().begin());
  for (std::size_t i = 0; i < image.picture_pixels().size(); ++i) {
    image.picture_pixels()[i] = static_cast<std::uint8_t>(i % 13);
  }
  // A run that waits for ever (speed 0 and a wait at every character) ends here instead.
  machine.set_time_limit(pc::timing::from_seconds(3'600.0));
  try {
    machine.run([&](hw::Bus& bus) {
      platform::set_video_mode(bus, platform::mode_graphics);
      scroller::setup_font(image, bus);
      for (int pass = 0; pass < passes; ++pass) {
        scroller::scroller_update(image, bus);
        scroller::bounce_step(image, bus);
        scroller::composite_and_present(image, bus);
      }
    });
  } catch (const pc::MachineStopped&) {
    // the time limit: waits summed past an hour
  }
  return 0;
}
