#pragma once
// The parts of a picture that one copy of it (an encoder's frame) lacks, kept as blocks: each
// pair of rows is cut into at most 64 columns of blocks, an even number of pixels wide, so that
// a block holds whole 2x2 chroma blocks and a set of them is one 64-bit word a row pair. A frame
// that went to the encoder while the picture changed gathers those changes here, and is brought
// up to date by redrawing only its stale blocks.

#include <cstdint>
#include <vector>

namespace formats {

// Columns [left, right), rows [top, bottom), in pixels.
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend constexpr bool operator==(PixelRect, PixelRect) = default;
};

class StaleBlocks {
 public:
  // A picture of width x height pixels (both even, at least 2), all of it stale.
  StaleBlocks(int width, int height);

  void mark_all();
  // Makes stale every block that `rect` reaches (clipped to the picture).
  void mark(const PixelRect& rect);
  void clear();

  bool empty() const;
  std::size_t count() const;  // of stale blocks

  // The blocks stale in both.
  friend StaleBlocks operator&(const StaleBlocks& a, const StaleBlocks& b);
  // The blocks stale here and not in `other`.
  StaleBlocks without(const StaleBlocks& other) const;

  // Rectangles that together cover exactly the stale blocks (clipped to the picture), top to
  // bottom: one for each run of blocks in a row pair, row pairs with the same blocks merged.
  std::vector<PixelRect> rects() const;

  int block_width() const { return block_width_; }

 private:
  int width_;
  int height_;
  int block_width_;
  std::vector<std::uint64_t> rows_;  // a word for each pair of rows, bit k for block k
};

}  // namespace formats
