// The text-screen start transitions, run on the screen the program was started from before the
// graphics mode is set: nothing, a palette fade to black, or every character slid out of its
// cell. They work on the DAC and on the font block directly, whatever the video mode.

#include "effects/transitions.h"
#include "platform/timer_tone_keyboard.h"
#include "platform/vga_display.h"

namespace effects {
namespace {

constexpr int palette_fade_steps = 64;
constexpr int font_shift_steps = 8;
constexpr std::uint16_t font_step_delay = 10;  // hundredths: two changes of the tick count

enum class Shift { right, left };

// One font step: the font block read afresh from the adapter into CompositeBuffer, every byte
// shifted by one bit with a 0 shifted in (bit 7 is a cell's leftmost dot), a pause, and the
// block loaded back, which the screen shows at once.
void font_step(const image::IntroImage& image, hw::Bus& bus, Shift shift) {
  const auto font = image.composite_buffer().first<platform::font_block_size>();
  platform::font_plane_save(bus, image.font_access_sequence(), image.text_access_sequence(), font);
  for (std::uint8_t& byte : font) {
    byte = static_cast<std::uint8_t>(shift == Shift::right ? byte >> 1 : byte << 1);
  }
  bus.account(hw::Work::byte_loop, platform::font_block_size);
  platform::delay_hundredths(bus, font_step_delay);
  platform::font_plane_load(bus, image.font_access_sequence(), image.text_access_sequence(), font);
}

void font_shift(const image::IntroImage& image, hw::Bus& bus, Shift shift) {
  for (int step = 0; step < font_shift_steps; ++step) font_step(image, bus, shift);
}

}  // namespace

void start_none(const image::IntroImage& /*image*/, hw::Bus& /*bus*/) {}

void start_palette_fade(const image::IntroImage& image, hw::Bus& bus) {
  for (int step = 0; step < palette_fade_steps; ++step) fade_down_step(image, bus);
}

void start_font_shift_right(const image::IntroImage& image, hw::Bus& bus) {
  font_shift(image, bus, Shift::right);
}

void start_font_shift_left(const image::IntroImage& image, hw::Bus& bus) {
  font_shift(image, bus, Shift::left);
}

}  // namespace effects
