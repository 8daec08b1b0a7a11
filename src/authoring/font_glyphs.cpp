#include "authoring/font_glyphs.h"

#include <algorithm>
#include <span>

#include "pc/rom_fonts.h"

namespace authoring {
namespace {

constexpr std::uint8_t first_custom_font = 3;
constexpr std::uint16_t tallest_glyph = 32;
constexpr std::uint8_t highest_bios_selector = 7;
constexpr std::uint8_t rom_8x16_selector = 6;

// A ROM character set and the rows of each of its glyphs.
std::optional<std::pair<std::span<const std::uint8_t>, std::uint16_t>> rom_font(
    std::uint8_t selector) {
  switch (selector) {
    case 2:
      return std::pair{std::span<const std::uint8_t>(pc::rom_font_8x14), std::uint16_t{14}};
    case 3:
      return std::pair{std::span<const std::uint8_t>(pc::rom_font_8x8), std::uint16_t{8}};
    case 6:
      return std::pair{std::span<const std::uint8_t>(pc::rom_font_8x16), std::uint16_t{16}};
    default:
      return std::nullopt;
  }
}

// The rows of a glyph that lie in its font, and the height it has: fewer rows than the height
// where it runs past the font's end. `past_is_zero` tells whether the bytes past it read as 0
// (a custom font) or are not known (a ROM set).
struct FoundRows {
  std::span<const std::uint8_t> rows;
  std::uint16_t height = 0;
  bool past_is_zero = false;
};

std::optional<FoundRows> found_rows(const image::IntroImage& image, std::uint8_t font,
                                    std::uint8_t code) {
  if (font >= image::font_number_count) return std::nullopt;
  const std::uint16_t height = image.font_heights()[font];
  if (height == 0 || height > tallest_glyph) return std::nullopt;
  // The player takes the selector's low byte; one the video BIOS does not answer (above 7)
  // gets the ROM's 8x16 font.
  auto selector = static_cast<std::uint8_t>(image.system_font_selectors()[font]);
  if (selector > highest_bios_selector) selector = rom_8x16_selector;
  if (selector != 0) {
    const auto rom = rom_font(selector);
    if (!rom) return std::nullopt;
    // The player steps through the set by the font's height: glyph c starts c x height rows in.
    const std::size_t start = std::size_t{code} * height;
    if (start >= rom->first.size()) return std::nullopt;
    return FoundRows{
        rom->first.subspan(start, std::min<std::size_t>(height, rom->first.size() - start)), height,
        false};
  }
  // A zero selector below font 3 takes the first custom font, as the player does.
  const std::size_t k = font >= first_custom_font ? font - first_custom_font : 0;
  const std::span<const std::uint8_t> custom = image.custom_font(k);
  const std::size_t start = std::min<std::size_t>(std::size_t{code} * height, custom.size());
  // Bytes past the custom font read as 0.
  return FoundRows{custom.subspan(start, std::min<std::size_t>(height, custom.size() - start)),
                   height, true};
}

}  // namespace

std::optional<bool> glyph_blank(const image::IntroImage& image, std::uint8_t font,
                                std::uint8_t code) {
  const std::optional<FoundRows> found = found_rows(image, font, code);
  if (!found) return std::nullopt;
  return std::ranges::all_of(found->rows, [](std::uint8_t row) { return row == 0; });
}

std::optional<std::vector<std::uint8_t>> glyph_rows(const image::IntroImage& image,
                                                    std::uint8_t font, std::uint8_t code) {
  const std::optional<FoundRows> found = found_rows(image, font, code);
  if (!found || (found->rows.size() < found->height && !found->past_is_zero)) return std::nullopt;
  std::vector<std::uint8_t> rows(found->rows.begin(), found->rows.end());
  rows.resize(found->height, 0);
  return rows;
}

}  // namespace authoring
