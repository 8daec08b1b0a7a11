#include "frame/stand_ins.h"

#include <algorithm>

#include "platform/timer_tone_keyboard.h"
#include "platform/vga_display.h"

namespace frame {

void stand_in_scroller_update(const IntroImage& /*image*/, hw::Bus& /*bus*/) {}

void stand_in_bounce_step(const IntroImage& /*image*/, hw::Bus& /*bus*/) {}

void stand_in_composite_and_present(const IntroImage& image, hw::Bus& bus) {
  // Only the rows of the band that lie on the screen: a band_y beyond the screen draws nothing
  // rather than read past the picture.
  const std::size_t top = image.band_y();
  const std::size_t rows = top < screen_height ? std::min(strip_rows, screen_height - top) : 0;
  if (rows == 0) {
    platform::wait_retrace(bus);
    return;
  }
  const std::size_t bytes = rows * screen_width;
  const auto band = image.composite_buffer().first(bytes);
  std::ranges::copy(image.picture_pixels().subspan(top * screen_width, bytes), band.begin());
  bus.account(hw::Work::byte_move, static_cast<std::uint32_t>(bytes));
  platform::wait_retrace(bus);
  bus.write_block({0xA000, static_cast<std::uint16_t>(top * screen_width)}, band);
}

void stand_in_setup_font(const IntroImage& /*image*/, hw::Bus& /*bus*/) {}

}  // namespace frame
