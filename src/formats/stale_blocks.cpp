/*
 * Tracks which blocks of a picture are stale, with one 64-bit word for each pair of rows. Pixel
 * rectangles are rounded outward to whole blocks when marked, so set operations and counting are
 * plain bit operations on the words. Turning the words back into rectangles clips them to the
 * picture again.
 */
#include "formats/stale_blocks.h"

#include <algorithm>
#include <bit>

namespace formats {
namespace {

// Bits [first, end) of a word.
std::uint64_t bits(int first, int end) {
  // Shifting a 64-bit word by 64 is undefined, so an end of 64 takes the full mask; `first` must
  // stay below 64.
  const std::uint64_t below_end = end >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << end) - 1;
  return below_end & ~((std::uint64_t{1} << first) - 1);
}

}  // namespace

// The width over 64, rounded up, then up to even, keeps the columns within one word: 320 gives 5,
// then 6, so 54 blocks.
StaleBlocks::StaleBlocks(int width, int height)
    : width_(width),
      height_(height),
      block_width_(std::max(2, ((width + 63) / 64 + 1) & ~1)),
      rows_(static_cast<std::size_t>((height + 1) / 2)) {
  mark_all();
}

void StaleBlocks::mark_all() {
  const int blocks = (width_ + block_width_ - 1) / block_width_;
  std::ranges::fill(rows_, bits(0, blocks));
}

void StaleBlocks::mark(const PixelRect& rect) {
  const int left = std::max(rect.left, 0);
  const int right = std::min(rect.right, width_);
  const int top = std::max(rect.top, 0);
  const int bottom = std::min(rect.bottom, height_);
  if (left >= right || top >= bottom) return;
  // Left rounds down and right up: with blocks of 24, columns 30 to 50 set bits 1 and 2.
  const std::uint64_t mask = bits(left / block_width_, (right + block_width_ - 1) / block_width_);
  for (int pair = top / 2; pair < (bottom + 1) / 2; ++pair) {
    rows_[static_cast<std::size_t>(pair)] |= mask;
  }
}

void StaleBlocks::clear() {
  std::ranges::fill(rows_, 0);
}

bool StaleBlocks::empty() const {
  return std::ranges::all_of(rows_, [](std::uint64_t row) { return row == 0; });
}

std::size_t StaleBlocks::count() const {
  std::size_t n = 0;
  for (const std::uint64_t row : rows_) n += static_cast<std::size_t>(std::popcount(row));
  return n;
}

StaleBlocks operator&(const StaleBlocks& a, const StaleBlocks& b) {
  StaleBlocks both = a;
  // Both sets must describe pictures of the same size, since `b` is indexed by the row count of
  // `a`.
  for (std::size_t i = 0; i < both.rows_.size(); ++i) both.rows_[i] &= b.rows_[i];
  return both;
}

StaleBlocks StaleBlocks::without(const StaleBlocks& other) const {
  StaleBlocks rest = *this;
  for (std::size_t i = 0; i < rest.rows_.size(); ++i) rest.rows_[i] &= ~other.rows_[i];
  return rest;
}

std::vector<PixelRect> StaleBlocks::rects() const {
  std::vector<PixelRect> result;
  std::size_t pair = 0;
  while (pair < rows_.size()) {
    const std::uint64_t row = rows_[pair];
    std::size_t end = pair + 1;
    while (end < rows_.size() && rows_[end] == row) ++end;
    const int top = static_cast<int>(2 * pair);
    const int bottom = std::min(static_cast<int>(2 * end), height_);
    for (std::uint64_t rest = row; rest != 0;) {
      const int first = std::countr_zero(rest);
      const int run_end = first + std::countr_one(rest >> first);
      result.push_back(
          {first * block_width_, top, std::min(run_end * block_width_, width_), bottom});
      // Clearing the run just emitted moves the next search past it and ends the loop.
      rest &= ~bits(first, run_end);
    }
    pair = end;
  }
  return result;
}

}  // namespace formats
