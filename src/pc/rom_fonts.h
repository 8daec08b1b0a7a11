#pragma once
#include <array>
#include <cstdint>
namespace pc {
// The video BIOS's three character sets, 256 glyphs each in code page 437 order, one byte per
// glyph row, top row first, bit 7 the leftmost pixel.
extern const std::array<std::uint8_t, 256 * 8> rom_font_8x8;
extern const std::array<std::uint8_t, 256 * 14> rom_font_8x14;
extern const std::array<std::uint8_t, 256 * 16> rom_font_8x16;
}  // namespace pc
