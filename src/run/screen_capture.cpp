/*
 * Builds a picture from the adapter's state: the mode sets its size, the pixel indices are drawn,
 * and the DAC's colours are copied as their palette.
 */
#include "run/screen_capture.h"

#include <algorithm>
#include <span>

namespace run {
namespace {

constexpr std::uint8_t mode_control = 0x10;
constexpr std::uint8_t graphics_mode_bit = 0x01;

}  // namespace

void capture_screen(const pc::Vga& vga, std::uint64_t display_frame, view::IndexedImage& out) {
  const bool graphics = (vga.attribute(mode_control) & graphics_mode_bit) != 0;
  out.width = graphics ? pc::graphics_width : pc::text_pixel_width;
  out.height = graphics ? pc::graphics_height : pc::text_pixel_height;
  // The fixed-extent spans below need exactly this many bytes: 64,000 for 320x200 graphics,
  // 288,000 for 720x400 text.
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));

  // Tested after the sizing, so a blanked screen keeps its mode's dimensions; index 0 is black
  // here whatever the DAC holds.
  if (!vga.screen_enabled()) {
    std::ranges::fill(out.pixels, std::uint8_t{0});
    out.palette.fill(view::Rgb8{0, 0, 0});
    return;
  }
  if (graphics) {
    vga.graphics_frame(
        std::span<std::uint8_t, pc::graphics_width * pc::graphics_height>(out.pixels));
  } else {
    vga.text_frame(
        std::span<std::uint8_t, pc::text_pixel_width * pc::text_pixel_height>(out.pixels),
        display_frame);
  }
  for (std::size_t i = 0; i < out.palette.size(); ++i) {
    const pc::Rgb6 c = vga.dac().entry(static_cast<std::uint8_t>(i));
    out.palette[i] = {pc::Dac::widen(c.red), pc::Dac::widen(c.green), pc::Dac::widen(c.blue)};
  }
}

view::IndexedImage capture_screen(const pc::Machine& machine) {
  view::IndexedImage image;
  // The frame number comes from the machine's own clock, so the blink phase matches the moment
  // captured.
  capture_screen(machine.vga(), pc::timing::frame_at(machine.now()), image);
  return image;
}

}  // namespace run
