/*
 * Rasterises a drawing into palette indices and encodes them as an indexed PNG. draw_pixels walks
 * the groups and their shapes in order and sends each shape to the draw overload for its type.
 * Those overloads round coordinates to whole pixels and paint through Canvas::fill, so a later
 * shape covers an earlier one. The canvas builds the palette as it paints, in order of first use.
 */
#include "formats/drawing_png.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <stdexcept>

#include "formats/png.h"

namespace formats {
namespace {

class Canvas {
 public:
  explicit Canvas(const Drawing& drawing) : width_(drawing.width), height_(drawing.height) {
    if (width_ <= 0 || height_ <= 0) throw std::invalid_argument("a drawing of no pixels");
    // The background is registered first and so gets index 0, which is what the zeroed pixels
    // below refer to.
    index_of(drawing.background);
    pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
  }

  // Pixels [x0, x1) x [y0, y1), clipped to the canvas.
  void fill(long x0, long y0, long x1, long y1, const Rgb& colour) {
    // The colour is looked up before clipping, so a shape wholly outside the canvas still takes a
    // palette entry.
    const std::uint8_t index = index_of(colour);
    x0 = std::max(x0, 0L);
    y0 = std::max(y0, 0L);
    x1 = std::min(x1, static_cast<long>(width_));
    y1 = std::min(y1, static_cast<long>(height_));
    for (long y = y0; y < y1; ++y) {
      for (long x = x0; x < x1; ++x) pixels_[offset(x, y)] = index;
    }
  }

  void put(long x, long y, const Rgb& colour) { fill(x, y, x + 1, y + 1, colour); }

  DrawingPixels take() && { return {width_, height_, std::move(pixels_), std::move(palette_)}; }

 private:
  std::size_t offset(long x, long y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x);
  }
  std::uint8_t index_of(const Rgb& colour) {
    // The next free index is offered; a colour already known keeps the one it has.
    const auto [at, added] = indices_.try_emplace(colour, palette_.size());
    if (added) {
      // Indices are stored in one byte, so 0 to 255 is all a pixel can name.
      if (palette_.size() == 256) throw std::invalid_argument("a drawing of more than 256 colours");
      palette_.push_back(colour);
    }
    return static_cast<std::uint8_t>(at->second);
  }

  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
  std::vector<Rgb> palette_;
  std::map<Rgb, std::size_t> indices_;
};

long pixel(double coordinate) {
  return std::lround(coordinate);
}

void draw(Canvas& canvas, const Box& box, CellFont) {
  // Written as negations so that a NaN size is skipped too.
  if (!(box.width > 0) || !(box.height > 0)) return;
  const long x0 = pixel(box.x);
  // Edges are rounded, not sizes, so boxes that share an edge meet exactly: x 0.4 and width 2.2
  // fill pixels 0 to 2, and a neighbour at 2.6 starts at 3.
  const long y0 = pixel(box.y);
  // However narrow, a box covers a pixel: a short note stays visible.
  canvas.fill(x0, y0, std::max(x0 + 1, pixel(box.x + box.width)),
              std::max(y0 + 1, pixel(box.y + box.height)), box.fill);
}

void draw(Canvas& canvas, const Stroke& line, CellFont) {
  const long x1 = pixel(std::min(line.x1, line.x2));
  const long x2 = pixel(std::max(line.x1, line.x2));
  const long y1 = pixel(std::min(line.y1, line.y2));
  const long y2 = pixel(std::max(line.y1, line.y2));
  canvas.fill(x1, y1, std::max(x2, x1 + 1), std::max(y2, y1 + 1), line.colour);
}

void draw(Canvas& canvas, const Label& label, CellFont font) {
  constexpr int rows = 14;
  static_assert(Drawing::char_height == rows && Drawing::char_width == 8);
  const long top = pixel(label.y);
  long left = pixel(label.x);
  for (const char c : label.text) {
    // A plain char may be signed; without the cast, codes above 127 would index before the font.
    // 'A' (65) starts at byte 910.
    const std::size_t glyph = static_cast<unsigned char>(c) * std::size_t{rows};
    for (int row = 0; row < rows; ++row) {
      const std::uint8_t bits = font[glyph + static_cast<std::size_t>(row)];
      for (int column = 0; column < 8; ++column) {
        if ((bits & (0x80 >> column)) != 0) canvas.put(left + column, top + row, label.colour);
      }
    }
    left += Drawing::char_width;
  }
}

}  // namespace

DrawingPixels draw_pixels(const Drawing& drawing, CellFont font) {
  Canvas canvas(drawing);
  for (const DrawingGroup& group : drawing.groups) {
    for (const Shape& shape : group.shapes) {
      std::visit([&](const auto& s) { draw(canvas, s, font); }, shape);
    }
  }
  return std::move(canvas).take();
}

std::vector<std::uint8_t> drawing_png(const Drawing& drawing, CellFont font) {
  const DrawingPixels picture = draw_pixels(drawing, font);
  // The encoder takes exactly 256 entries; those past the drawing's own stay zero and no pixel
  // names them.
  std::array<view::Rgb8, 256> palette{};
  std::copy(picture.palette.begin(), picture.palette.end(), palette.begin());
  return encode_indexed_png(picture.width, picture.height, picture.pixels, palette);
}

}  // namespace formats
