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

#include "view/indexed_image.h"
#include "view/palette_rgb.h"

namespace view {

// `source` is width x height pixels of 0xAARRGGBB; `out` is out_width x out_height pixels,
// rows `out_pitch` pixels apart.
void sharp_scale(std::span<const std::uint32_t> source, int width, int height,
                 std::span<std::uint32_t> out, int out_width, int out_height, int out_pitch);

// A rectangle of a view: columns [left, right), rows [top, bottom).
struct ViewRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend constexpr bool operator==(ViewRect, ViewRect) = default;
};

// Keeps a view of an indexed picture sharply scaled (as sharp_scale does, each pixel through the
// palette as its layout has it: 0xFFRRGGBB for the play window, R, G, B, FFh for a canvas) and,
// from one picture to the next, writes only the output pixels that change: those made from a source
// pixel whose index changed or whose index has a palette colour that changed. Palette cycling then
// costs the pixels that show a cycled colour, and a moving band the part of the view it covers.
// Within a source row whose indices changed the pixels written are up to four runs of the changed
// ones, runs less than eight pixels apart joined (a wipe's two columns at the picture's two sides
// are two runs); a row changed in more places than that, or showing a colour that changed, is
// written from its first change to its last.
class SharpScaler {
 public:
  explicit SharpScaler(PixelLayout layout = PixelLayout::argb) : layout_(layout) {}

  // Brings `out` (out_width x out_height pixels, rows `out_pitch` apart) up to date with
  // `indices` (width x height, row-major) through `palette`. Gives rectangles, top to bottom,
  // that together hold every pixel written (and may hold unchanged ones): neighbouring rows
  // are merged into one. Everything is written when the sizes, the pitch or the buffer differ
  // from the last call's, or after invalidate(). Throws std::invalid_argument when the sizes do
  // not fit the spans.
  const std::vector<ViewRect>& update(std::span<const std::uint8_t> indices, int width, int height,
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
  // Columns [left, right), of the source or of the view.
  struct Run {
    int left = 0;
    int right = 0;
  };
  static constexpr int max_runs = 4;
  static constexpr int run_gap = 8;  // source pixels: closer runs are one

  // Source row y scaled across, for output columns [left, right) at least.
  const std::uint32_t* scaled_row(int y, int left, int right);
  // The source columns of row y to draw again, as runs: `row` the new indices, `kept` those
  // the view shows, `recoloured` the palette entries whose colour changed (none when the row
  // shows none of them).
  void find_runs(std::size_t y, const std::uint8_t* row, const std::uint8_t* kept,
                 const std::array<std::uint8_t, 256>* recoloured);
  // The output columns of output row y to write: the runs of its source rows, widened to every
  // output pixel they reach, in order and apart.
  void output_runs(int y);

  PixelLayout layout_;
  bool valid_ = false;
  int width_ = 0;
  int height_ = 0;
  int out_width_ = 0;
  int out_height_ = 0;
  int out_pitch_ = 0;
  const std::uint32_t* out_data_ = nullptr;
  int repeat_across_ = 0;  // a whole multiple across, or 0
  std::vector<Tap> across_;
  std::vector<Tap> down_;
  // The output columns that source column x reaches: from first_out_[x] to before end_out_[x].
  std::vector<int> first_out_;
  std::vector<int> end_out_;
  std::vector<std::uint16_t> weight_bytes_;         // each output pixel's weight across, four times
  std::vector<std::uint8_t> indices_;               // the picture `out` shows
  std::array<std::uint32_t, 256> colours_{};        // its palette as pixels
  std::vector<std::array<std::uint64_t, 4>> uses_;  // each source row's set of indices
  // The source columns of each row to draw again: runs_[y * max_runs ...], run_count_[y] of
  // them.
  std::vector<Run> runs_;
  std::vector<int> run_count_;
  std::vector<Run> out_runs_;  // output_runs' answer
  // Two source rows scaled across, and the runs of columns they hold.
  std::vector<std::uint32_t> rows_;
  std::vector<std::uint32_t> firsts_;
  std::vector<std::uint32_t> seconds_;
  struct Held {
    int y = -1;
    int count = 0;
    std::array<Run, 2 * max_runs> runs{};
  };
  std::array<Held, 2> held_{};
  std::vector<ViewRect> written_;
  // The rectangles of written_ that reach the row before, and those that reach this one: at
  // most one a run.
  std::array<std::size_t, 2 * max_runs> open_{};
  std::array<std::size_t, 2 * max_runs> next_open_{};
};

}  // namespace view
