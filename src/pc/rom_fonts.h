#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>
namespace pc {
// The video BIOS's three character sets, 256 glyphs each in code page 437 order, one byte per
// glyph row, top row first, bit 7 the leftmost pixel.
extern const std::array<std::uint8_t, 256 * 8> rom_font_8x8;
extern const std::array<std::uint8_t, 256 * 14> rom_font_8x14;
extern const std::array<std::uint8_t, 256 * 16> rom_font_8x16;

// A 9-dot alternate table of a VGA BIOS (INT 10h AX=1130h, BH=5 and 7) for a font of `height`
// rows: for each glyph redrawn for 9-dot text cells its code, then its `height` rows; a code of
// 0 ends the table. A glyph needs a 9-dot form when it reaches the cell's eighth column outside
// the line-graphics codes C0h..DFh, whose eighth column the adapter repeats in the ninth. Our
// fonts are the console fonts Linux shows in 9-dot VGA text cells, already drawn for them, so
// each entry carries the font's own glyph: loading the table changes no glyph.
std::vector<std::uint8_t> nine_dot_alternates(std::span<const std::uint8_t> font,
                                              std::size_t height);
}  // namespace pc
