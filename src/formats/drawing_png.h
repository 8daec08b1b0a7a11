#pragma once
// A drawing as an 8-bit indexed PNG, drawn pixel by pixel: boxes and lines on whole pixels,
// labels in a bitmap font of the drawing's character cell (the VGA BIOS's 8x14 one, say), one
// glyph a cell. Nothing is smoothed, so the picture is the same bytes on every machine.

#include <cstdint>
#include <span>
#include <vector>

#include "formats/drawing.h"

namespace formats {

// 256 glyphs in code page 437 order, Drawing::char_height bytes each, one a row from the top,
// bit 7 the leftmost pixel.
using CellFont = std::span<const std::uint8_t, 256 * Drawing::char_height>;

// The drawing's pixels, palette indices row-major, and its palette: each colour it uses once,
// the background first. Throws std::invalid_argument when it uses more than 256 colours.
struct DrawingPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<Rgb> palette;
};
DrawingPixels draw_pixels(const Drawing& drawing, CellFont font);

// The PNG file's bytes.
std::vector<std::uint8_t> drawing_png(const Drawing& drawing, CellFont font);

}  // namespace formats
