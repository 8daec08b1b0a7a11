// The scroll strip: a new character enters its hidden cell when the last one has scrolled a
// whole cell, and every frame it moves left by the scroll speed.

#include <algorithm>
#include <cstring>

#include "scroller/scroller.h"

namespace scroller {
namespace {

constexpr std::size_t entry_column = 320;
constexpr std::uint8_t space = 32;

}  // namespace

std::uint16_t effective_scroll_speed(const image::IntroImage& image) {
  return std::min<std::uint16_t>(image.scroll_speed(), 8);
}

void scroller_update(const image::IntroImage& image, hw::Bus& bus) {
  const auto strip = image.scroll_strip();
  if (image.scrolled_pixels() >= 7) {
    std::uint16_t c = process_commands(image, bus, next_script_char(image, bus));
    if (c == end_marker) {
      c = space;
      image.script_pos() = 0xFFFF;
    }
    const auto ch = static_cast<std::uint8_t>(c);
    bus.report(hw::TraceEvent("char").add("code", ch));
    render_glyph(image, bus, ch);
    image.scrolled_pixels() = 0;
    const auto glyph = image.glyph_column();
    for (std::size_t r = 0; r < image::strip_rows; ++r) {
      std::copy_n(
          glyph.begin() + static_cast<std::ptrdiff_t>(8 * r), 8,
          strip.begin() + static_cast<std::ptrdiff_t>(r * image::strip_width + entry_column));
    }
    bus.account(hw::Work::byte_move, image::glyph_column_size);
  }
  // Commands above may have changed the speed: it applies to this frame's shift already.
  const std::size_t speed = effective_scroll_speed(image);
  const std::size_t bytes =
      std::min<std::size_t>(2 * std::size_t{image.row_move_words()}, image::strip_width - speed);
  for (std::size_t r = 0; r < image::strip_rows; ++r) {
    std::uint8_t* row = strip.data() + r * image::strip_width;
    std::memmove(row, row + speed, bytes);  // toward lower addresses, as a forward word move
  }
  bus.account(hw::Work::byte_move, static_cast<std::uint32_t>(image::strip_rows * bytes));
  image.scrolled_pixels() =
      static_cast<std::int16_t>(image.scrolled_pixels() + static_cast<int>(speed));
}

}  // namespace scroller
