// The font state and glyph rendering: setup_font measures the selected font and finds it,
// render_glyph draws one character into GlyphColumn in the colours of ColourMap.

#include <algorithm>

#include "platform/vga_display.h"
#include "scroller/scroller.h"

namespace scroller {
namespace {

using image::IntroImage;

constexpr std::size_t glyph_area_rows = 32;
constexpr std::uint8_t first_custom_font_number = 3;

// The font number set up: a number above 7 sets up font 0.
std::size_t font_in_use(const IntroImage& image) {
  const std::uint8_t n = image.font_number();
  return n < image::font_number_count ? n : 0;
}

// Where custom font k (0..4) starts.
hw::FarPtr custom_font_address(const IntroImage& image, std::size_t k) {
  return image.far(image::Area::font_bank, static_cast<std::uint16_t>(image::custom_fonts_offset +
                                                                      k * image::custom_font_size));
}

// The glyph byte at `offset` from the start of the font, through the far pointer. Where the
// pointer lies in a custom font, a byte past that font's end reads as 0.
std::uint8_t font_byte(const IntroImage& image, hw::Bus& bus, hw::FarPtr font,
                       std::uint32_t offset) {
  const hw::FarPtr bank = custom_font_address(image, 0);
  const std::uint32_t bank_end = bank.offset + image::custom_font_count * image::custom_font_size;
  if (font.segment == bank.segment && font.offset >= bank.offset && font.offset < bank_end) {
    const std::uint32_t into = (font.offset - bank.offset) % image::custom_font_size;
    if (into + offset >= image::custom_font_size) return 0;
  }
  return bus.read8(font.plus(static_cast<std::uint16_t>(offset)));
}

}  // namespace

std::uint8_t bios_font_selector(std::uint8_t selector) {
  constexpr std::uint8_t highest_answered = 7;
  constexpr std::uint8_t rom_8x16 = 6;
  return selector > highest_answered ? rom_8x16 : selector;
}

std::uint16_t row_move_words_for(const IntroImage& image, std::uint16_t speed) {
  // Looked up at byte offset speed, which is at most 8 here.
  const auto table = image.row_move_words_bytes();
  const std::size_t at = std::min<std::uint16_t>(speed, 8);
  return static_cast<std::uint16_t>(table[at] | (table[at + 1] << 8));
}

void setup_font(const IntroImage& image, hw::Bus& bus) {
  const std::size_t n = font_in_use(image);
  std::uint16_t height = image.font_heights()[n];
  const auto selector = static_cast<std::uint8_t>(image.system_font_selectors()[n]);
  if (selector != 0) {
    // A selector the BIOS does not answer would leave the pointer at what ES:BP held.
    image.font_pointer() = platform::get_system_font(bus, bios_font_selector(selector));
  } else {
    // Only font numbers 3..7 have a custom font; a zero selector below them takes the first.
    const std::size_t k = n >= first_custom_font_number ? n - first_custom_font_number : 0;
    image.font_pointer() = custom_font_address(image, k);
  }
  if (image.double_height() != 0) height = static_cast<std::uint16_t>(2 * height);
  image.glyph_height() = height;
  image.top_margin() =
      static_cast<std::uint16_t>(height <= glyph_area_rows ? (glyph_area_rows - height) / 2 : 0);
  image.row_move_words() = row_move_words_for(image, image.scroll_speed());
}

void render_glyph(const IntroImage& image, hw::Bus& bus, std::uint8_t ch) {
  const std::size_t height = image.glyph_height();
  const bool doubled = image.double_height() != 0;
  const std::size_t bytes_per_glyph = doubled ? height / 2 : height;
  const std::size_t margin = image.top_margin();
  const hw::FarPtr font = image.font_pointer();
  const auto column = image.glyph_column();
  const auto map = image.colour_map();

  // Glyph rows below glyph-area row 31 are not drawn: band rows 0 and 33 stay empty.
  const std::size_t drawn =
      margin < glyph_area_rows ? std::min(height, glyph_area_rows - margin) : 0;
  const std::size_t first_row = 1 + margin;  // GlyphColumn row of glyph row 0

  // The rows above and below the glyph are empty; so is every clear bit.
  std::ranges::fill(column, std::uint8_t{0});
  const auto glyph = static_cast<std::uint32_t>(ch * bytes_per_glyph);
  for (std::size_t j = 0; j < drawn; ++j) {
    const std::uint8_t bits =
        font_byte(image, bus, font, glyph + static_cast<std::uint32_t>(doubled ? j / 2 : j));
    const auto row = column.subspan(8 * (first_row + j), 8);
    const auto colours = map.subspan(8 * (margin + j), 8);
    for (std::size_t x = 0; x < 8; ++x) row[x] = (bits & (0x80 >> x)) != 0 ? colours[x] : 0;
  }
  // The period program clears the empty rows with a block store and draws the rest pixel by
  // pixel through the colour map.
  bus.account(hw::Work::byte_move,
              static_cast<std::uint32_t>(image::glyph_column_size - 8 * drawn));
  bus.account(hw::Work::lookup_store, static_cast<std::uint32_t>(8 * drawn));
}

}  // namespace scroller
