#pragma once
// Sharp scaling on the CPU, for hosts whose graphics are drawn by the CPU anyway: the same
// picture that the two GPU passes of view_geometry.h give (each pixel repeated a whole number
// of times on each axis, then the repeated picture sampled bilinearly at every output pixel's
// centre, edges clamped), computed directly. An output pixel is a blend of at most two pixels
// on each axis, and a pure pixel wherever the repetition covers it.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "media/png_writer.h"

namespace media {

// `source` is width x height pixels of 0xAARRGGBB; `out` is out_width x out_height pixels,
// rows `out_pitch` pixels apart.
void sharp_scale(std::span<const std::uint32_t> source, int width, int height,
                 std::span<std::uint32_t> out, int out_width, int out_height, int out_pitch);

// Output rows [first, end).
struct RowSpan {
  int first = 0;
  int end = 0;
  friend constexpr bool operator==(RowSpan, RowSpan) = default;
};

// Keeps a view of an indexed picture sharply scaled (as sharp_scale does, each pixel
// 0xFFRRGGBB through the palette) and, from one picture to the next, writes only the output
// rows that change: those made from a source row whose indices changed or that holds an index
// whose palette colour changed. Palette cycling then costs the rows that show a cycled colour,
// and a moving band the rows it covers.
class SharpScaler {
 public:
  // Brings `out` (out_width x out_height pixels, rows `out_pitch` apart) up to date with
  // `indices` (width x height, row-major) through `palette`. Gives the output rows written, in
  // order, neighbouring rows merged into one span. Everything is written when the sizes, the
  // pitch or the buffer differ from the last call's, or after invalidate(). Throws
  // std::invalid_argument when the sizes do not fit the spans.
  const std::vector<RowSpan>& update(std::span<const std::uint8_t> indices, int width, int height,
                                     std::span<const Rgb8, 256> palette,
                                     std::span<std::uint32_t> out, int out_width, int out_height,
                                     int out_pitch);
  // `out` no longer holds what was written to it: the next update writes all of it.
  void invalidate() { valid_ = false; }

  // Where output pixel o takes its colour along one axis: source pixels `first` and `second`,
  // `weight` /256 of the way from the first to the second.
  struct Tap {
    int first = 0;
    int second = 0;
    std::uint32_t weight = 0;
  };

 private:
  bool valid_ = false;
  int width_ = 0;
  int height_ = 0;
  int out_width_ = 0;
  int out_height_ = 0;
  int out_pitch_ = 0;
  const std::uint32_t* out_data_ = nullptr;
  std::vector<Tap> across_;
  std::vector<Tap> down_;
  std::vector<std::uint8_t> indices_;               // the picture `out` shows
  std::array<std::uint32_t, 256> colours_{};        // its palette as 0xFFRRGGBB
  std::vector<std::array<std::uint64_t, 4>> uses_;  // each source row's set of indices
  std::vector<std::uint8_t> dirty_;                 // source rows to draw again
  std::vector<std::uint32_t> rows_;                 // two source rows scaled across
  std::vector<RowSpan> written_;
};

}  // namespace media
