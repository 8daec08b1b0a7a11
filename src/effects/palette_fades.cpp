// The whole-palette operations. The DAC is the only palette: every step reads it back first, so
// whatever cycling or a palette command did between two steps carries through the fade.

#include <algorithm>
#include <array>

#include "effects/transitions.h"
#include "platform/vga_display.h"
#include "platform/vga_hardware.h"

namespace effects {
namespace {

constexpr std::uint16_t all_entries = 256;
constexpr int fade_in_steps = 64;
constexpr std::array<std::uint8_t, image::palette_size> black{};

}  // namespace

void load_picture_palette(const image::IntroImage& image, hw::Bus& bus) {
  platform::set_dac_block(bus, 0, all_entries, image.picture_palette());
}

void fade_down_step(const image::IntroImage& image, hw::Bus& bus) {
  const auto scratch = image.palette_scratch();
  platform::read_dac_block(bus, 0, all_entries, scratch);
  for (std::uint8_t& component : scratch) {
    if (component != 0) --component;
  }
  bus.account(hw::Work::byte_loop, image::palette_size);
  platform::wait_retrace(bus);
  platform::set_dac_block(bus, 0, all_entries, scratch);
}

void fade_up_step(const image::IntroImage& image, hw::Bus& bus) {
  const auto scratch = image.palette_scratch();
  const auto target = image.picture_palette();
  platform::read_dac_block(bus, 0, all_entries, scratch);
  for (std::size_t k = 0; k < image::palette_size; ++k) {
    // Raised whichever side of its target it lies on: a component above 63 in the picture
    // palette is never reached, and one above its target climbs until the DAC wraps it to 0.
    if (scratch[k] != target[k]) ++scratch[k];
  }
  bus.account(hw::Work::byte_loop, image::palette_size);
  // The first wait paces the step; the second returns at once unless that retrace has ended.
  platform::wait_retrace(bus);
  platform::wait_retrace(bus);
  platform::set_dac_block(bus, 0, all_entries, scratch);
}

void fade_in_picture(const image::IntroImage& image, hw::Bus& bus) {
  // The blackout is one uninterrupted DAC transfer.
  bus.cli();
  platform::set_dac_block(bus, 0, all_entries, black);
  bus.sti();
  bus.write_block(platform::video_memory, image.picture_pixels());
  for (int step = 0; step < fade_in_steps; ++step) fade_up_step(image, bus);
}

}  // namespace effects
