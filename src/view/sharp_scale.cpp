#include "view/sharp_scale.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace view {
namespace {

using Tap = SharpScaler::Tap;

std::vector<Tap> taps(int size, int out_size) {
  const int repeat = std::max(1, out_size / size);
  const int texels = size * repeat;
  std::vector<Tap> result(static_cast<std::size_t>(out_size));
  for (int o = 0; o < out_size; ++o) {
    // The centre of output pixel o among the repeated texels, less half a texel: bilinear
    // sampling blends texel floor(p) with the next one by the fraction of p.
    const double p = (o + 0.5) * texels / out_size - 0.5;
    const double base = p < 0 ? 0.0 : p;
    const int t0 = std::min(static_cast<int>(base), texels - 1);
    const int t1 = std::min(t0 + 1, texels - 1);
    auto weight = static_cast<std::uint32_t>((base - t0) * 256.0 + 0.5);
    Tap& tap = result[static_cast<std::size_t>(o)];
    tap.first = t0 / repeat;
    tap.second = t1 / repeat;
    if (tap.first == tap.second || weight == 0) {
      tap.second = tap.first;
      weight = 0;
    } else if (weight >= 256) {
      tap.first = tap.second;
      weight = 0;
    }
    tap.weight = weight;
  }
  return result;
}

// Two whole rows blended byte by byte, a + (b - a) x w / 256 rounded to the nearest, in 16 bits,
// which the compiler turns into vector instructions (a row is most of the work at the usual
// sizes).
void blend_rows(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out,
                std::size_t count, std::uint32_t w) {
  const auto* pa = reinterpret_cast<const std::uint8_t*>(a);
  const auto* pb = reinterpret_cast<const std::uint8_t*>(b);
  auto* po = reinterpret_cast<std::uint8_t*>(out);
  const auto wb = static_cast<std::uint16_t>(w);
  const auto wa = static_cast<std::uint16_t>(256 - w);
  for (std::size_t i = 0; i < 4 * count; ++i) {
    po[i] =
        static_cast<std::uint8_t>(static_cast<std::uint16_t>(pa[i] * wa + pb[i] * wb + 128) >> 8);
  }
}

// The same with a weight for every byte.
void blend_bytes(const std::uint32_t* a, const std::uint32_t* b, const std::uint16_t* weights,
                 std::uint32_t* out, std::size_t count) {
  const auto* pa = reinterpret_cast<const std::uint8_t*>(a);
  const auto* pb = reinterpret_cast<const std::uint8_t*>(b);
  auto* po = reinterpret_cast<std::uint8_t*>(out);
  for (std::size_t i = 0; i < 4 * count; ++i) {
    const std::uint16_t wb = weights[i];
    const auto wa = static_cast<std::uint16_t>(256 - wb);
    po[i] =
        static_cast<std::uint8_t>(static_cast<std::uint16_t>(pa[i] * wa + pb[i] * wb + 128) >> 8);
  }
}

// Each output pixel's weight across, once for each of its four bytes.
std::vector<std::uint16_t> weight_bytes(const std::vector<Tap>& across) {
  std::vector<std::uint16_t> bytes(4 * across.size());
  for (std::size_t o = 0; o < across.size(); ++o) {
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(4 * o), 4,
                static_cast<std::uint16_t>(across[o].weight));
  }
  return bytes;
}

// Each pixel of source columns [first, end) repeated `Repeat` times from row[first x Repeat].
template <int Repeat, typename Colour>
void repeat_pixels(const Colour& colour, int first, int end, std::uint32_t* row) {
  std::uint32_t* o = row + static_cast<std::ptrdiff_t>(first) * Repeat;
  for (int x = first; x < end; ++x, o += Repeat) {
    const std::uint32_t c = colour(x);
    for (int k = 0; k < Repeat; ++k) o[k] = c;
  }
}

// Output columns [left, right) of one source row scaled across into `row`; `colour(x)` is the
// colour of source pixel x. A whole multiple `repeat` across (left and right multiples of it)
// repeats each pixel, with nothing to blend; otherwise every pixel is a blend of the two its tap
// names (a weight of 0 leaves the first as it is), gathered into `firsts` and `seconds` first.
template <typename Colour>
void scale_across(const Colour& colour, int repeat, const std::vector<Tap>& across,
                  const std::vector<std::uint16_t>& weights, int left, int right,
                  std::uint32_t* row, std::uint32_t* firsts, std::uint32_t* seconds) {
  if (repeat > 0) {
    const int first = left / repeat;
    const int end = right / repeat;
    switch (repeat) {
      case 1:
        return repeat_pixels<1>(colour, first, end, row);
      case 2:
        return repeat_pixels<2>(colour, first, end, row);
      case 3:
        return repeat_pixels<3>(colour, first, end, row);
      case 4:
        return repeat_pixels<4>(colour, first, end, row);
      case 5:
        return repeat_pixels<5>(colour, first, end, row);
      case 6:
        return repeat_pixels<6>(colour, first, end, row);
      default: {
        std::uint32_t* o = row + static_cast<std::ptrdiff_t>(first) * repeat;
        for (int x = first; x < end; ++x, o += repeat) std::fill_n(o, repeat, colour(x));
        return;
      }
    }
  }
  for (int o = left; o < right; ++o) {
    const Tap& t = across[static_cast<std::size_t>(o)];
    firsts[o] = colour(t.first);
    seconds[o] = colour(t.second);
  }
  blend_bytes(firsts + left, seconds + left, weights.data() + 4 * static_cast<std::size_t>(left),
              row + left, static_cast<std::size_t>(right - left));
}

// Output row `t`, columns [left, right), of two source rows already scaled across.
void write_row(const Tap& t, const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out,
               int left, int right) {
  const auto count = static_cast<std::size_t>(right - left);
  if (t.weight == 0) {
    std::memcpy(out + left, a + left, count * sizeof(std::uint32_t));
  } else {
    blend_rows(a + left, b + left, out + left, count, t.weight);
  }
}

bool fits(std::size_t source, int width, int height, std::size_t out, int out_width, int out_height,
          int out_pitch) {
  return width > 0 && height > 0 && out_width > 0 && out_height > 0 && out_pitch >= out_width &&
         source >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height) &&
         out >= static_cast<std::size_t>(out_pitch) * static_cast<std::size_t>(out_height - 1) +
                    static_cast<std::size_t>(out_width);
}

int whole_multiple(int size, int out_size) {
  return out_size % size == 0 ? out_size / size : 0;
}

// A row changed in at most this many pixels adds their indices to its set of indices.
constexpr int few_pixels = 32;

// The set of indices in a row, through a byte for each index (no chain of updates to one word).
std::array<std::uint64_t, 4> index_set(const std::uint8_t* row, std::size_t width) {
  std::array<std::uint8_t, 256> seen{};
  for (std::size_t x = 0; x < width; ++x) seen[row[x]] = 1;
  // Each word gathered in a register: or-ing into the array would chain every step to the last
  // through memory.
  std::array<std::uint64_t, 4> set{};
  for (std::size_t k = 0; k < set.size(); ++k) {
    std::uint64_t word = 0;
    for (std::size_t b = 0; b < 64; ++b) word |= std::uint64_t{seen[64 * k + b]} << b;
    set[k] = word;
  }
  return set;
}

}  // namespace

void sharp_scale(std::span<const std::uint32_t> source, int width, int height,
                 std::span<std::uint32_t> out, int out_width, int out_height, int out_pitch) {
  if (!fits(source.size(), width, height, out.size(), out_width, out_height, out_pitch)) {
    throw std::invalid_argument("sharp_scale: sizes do not fit");
  }
  const std::vector<Tap> across = taps(width, out_width);
  const std::vector<Tap> down = taps(height, out_height);
  const int repeat = whole_multiple(width, out_width);
  const std::vector<std::uint16_t> weights =
      repeat > 0 ? std::vector<std::uint16_t>{} : weight_bytes(across);
  const auto w = static_cast<std::size_t>(out_width);
  // The source rows scaled across, two at a time, as the output rows go down.
  std::vector<std::uint32_t> rows(2 * w);
  std::vector<std::uint32_t> firsts(w);
  std::vector<std::uint32_t> seconds(w);
  int held[2] = {-1, -1};
  const auto scaled_row = [&](int y) -> const std::uint32_t* {
    const int slot = y & 1;
    std::uint32_t* row = rows.data() + static_cast<std::size_t>(slot) * w;
    if (held[slot] != y) {
      const std::uint32_t* s =
          source.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
      scale_across([s](int x) { return s[x]; }, repeat, across, weights, 0, out_width, row,
                   firsts.data(), seconds.data());
      held[slot] = y;
    }
    return row;
  };
  for (int y = 0; y < out_height; ++y) {
    const Tap& t = down[static_cast<std::size_t>(y)];
    // Rows come in order, so each slot keeps its row while it is still needed.
    const std::uint32_t* a = scaled_row(t.first);
    const std::uint32_t* b = t.weight == 0 ? a : scaled_row(t.second);
    write_row(t, a, b,
              out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out_pitch), 0,
              out_width);
  }
}

const std::uint32_t* SharpScaler::scaled_row(int y, int left, int right) {
  const auto ow = static_cast<std::size_t>(out_width_);
  const int slot = y & 1;
  Held& held = held_[static_cast<std::size_t>(slot)];
  std::uint32_t* row = rows_.data() + static_cast<std::size_t>(slot) * ow;
  if (held.y != y) {
    held.y = y;
    held.count = 0;
  }
  for (int i = 0; i < held.count; ++i) {
    const Run& r = held.runs[static_cast<std::size_t>(i)];
    if (r.left <= left && right <= r.right) return row;
  }
  const std::uint8_t* s =
      indices_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
  scale_across([&](int x) { return colours_[s[x]]; }, repeat_across_, across_, weight_bytes_, left,
               right, row, firsts_.data(), seconds_.data());
  // The row keeps what it was given before; only the list of it may be forgotten.
  if (held.count == static_cast<int>(held.runs.size())) held.count = 0;
  held.runs[static_cast<std::size_t>(held.count++)] = {left, right};
  return row;
}

void SharpScaler::find_runs(std::size_t y, const std::uint8_t* row, const std::uint8_t* kept,
                            const std::array<std::uint8_t, 256>* recoloured) {
  Run* runs = runs_.data() + y * max_runs;
  int count = 0;
  bool hull = false;  // changed in too many places: one run from the first to the last
  const auto changed = [&](int x) {
    if (count > 0 && (hull || x - runs[count - 1].right < run_gap)) {
      runs[count - 1].right = x + 1;
    } else if (count == max_runs) {
      runs[0].right = x + 1;
      count = 1;
      hull = true;
    } else {
      runs[count++] = {x, x + 1};
    }
  };
  int x = 0;
  if (recoloured == nullptr) {
    // Only new indices: equal stretches are passed eight pixels at a time.
    for (; x + 8 <= width_; x += 8) {
      std::uint64_t a = 0;
      std::uint64_t b = 0;
      std::memcpy(&a, row + x, 8);
      std::memcpy(&b, kept + x, 8);
      if (a == b) continue;
      for (int k = x; k < x + 8; ++k) {
        if (row[k] != kept[k]) changed(k);
      }
    }
    for (; x < width_; ++x) {
      if (row[x] != kept[x]) changed(x);
    }
  } else {
    // Cycled colours are spread over a picture: from the first pixel to change to the last.
    const auto differs = [&](int k) { return row[k] != kept[k] || (*recoloured)[row[k]] != 0; };
    int end = width_;
    while (end > 0 && !differs(end - 1)) --end;
    while (x < end && !differs(x)) ++x;
    if (x < end) {
      runs[0] = {x, end};
      count = 1;
    }
  }
  run_count_[y] = count;
}

void SharpScaler::output_runs(int y) {
  out_runs_.clear();
  const Tap& t = down_[static_cast<std::size_t>(y)];
  const auto add = [&](int source_row) {
    const auto r = static_cast<std::size_t>(source_row);
    for (int k = 0; k < run_count_[r]; ++k) {
      const Run& run = runs_[r * max_runs + static_cast<std::size_t>(k)];
      const int left = first_out_[static_cast<std::size_t>(run.left)];
      const int right = end_out_[static_cast<std::size_t>(run.right - 1)];
      if (left < right) out_runs_.push_back({left, right});  // else columns no output reaches
    }
  };
  add(t.first);
  if (t.weight != 0 && t.second != t.first) add(t.second);
  if (out_runs_.size() < 2) return;
  // In order, and those that overlap or touch as one.
  std::ranges::sort(out_runs_, {}, &Run::left);
  std::size_t n = 0;
  for (const Run& r : out_runs_) {
    if (n > 0 && r.left <= out_runs_[n - 1].right) {
      out_runs_[n - 1].right = std::max(out_runs_[n - 1].right, r.right);
    } else {
      out_runs_[n++] = r;
    }
  }
  out_runs_.resize(n);
}

const std::vector<ViewRect>& SharpScaler::update(std::span<const std::uint8_t> indices, int width,
                                                 int height, std::span<const Rgb8, 256> palette,
                                                 std::span<std::uint32_t> out, int out_width,
                                                 int out_height, int out_pitch) {
  if (!fits(indices.size(), width, height, out.size(), out_width, out_height, out_pitch)) {
    throw std::invalid_argument("SharpScaler: sizes do not fit");
  }
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  if (width != width_ || height != height_ || out_width != out_width_ ||
      out_height != out_height_ || out_pitch != out_pitch_ || out.data() != out_data_) {
    width_ = width;
    height_ = height;
    out_width_ = out_width;
    out_height_ = out_height;
    out_pitch_ = out_pitch;
    out_data_ = out.data();
    across_ = taps(width, out_width);
    down_ = taps(height, out_height);
    repeat_across_ = whole_multiple(width, out_width);
    weight_bytes_ = repeat_across_ > 0 ? std::vector<std::uint16_t>{} : weight_bytes(across_);
    // Taps only move forward, and a pixel's two taps are neighbours: the outputs that reach
    // source column x run from the first whose second tap is x or more to the last whose first
    // tap is x or less.
    first_out_.assign(w, out_width);
    end_out_.assign(w, 0);
    for (int x = 0, o = 0; x < width; ++x) {
      while (o < out_width && across_[static_cast<std::size_t>(o)].second < x) ++o;
      first_out_[static_cast<std::size_t>(x)] = o;
    }
    for (int x = width - 1, o = out_width - 1; x >= 0; --x) {
      while (o >= 0 && across_[static_cast<std::size_t>(o)].first > x) --o;
      end_out_[static_cast<std::size_t>(x)] = o + 1;
    }
    indices_.assign(w * h, 0);
    uses_.assign(h, {});
    runs_.assign(h * max_runs, {});
    run_count_.assign(h, 0);
    rows_.assign(2 * static_cast<std::size_t>(out_width), 0);
    firsts_.assign(static_cast<std::size_t>(out_width), 0);
    seconds_.assign(static_cast<std::size_t>(out_width), 0);
    valid_ = false;
  }

  // The palette entries whose colour changed.
  std::array<std::uint32_t, 256> colours{};
  std::array<std::uint64_t, 4> recoloured{};
  std::array<std::uint8_t, 256> recoloured_index{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = to_pixel(palette[i], layout_);
    if (colours[i] != colours_[i]) {
      recoloured[i / 64] |= std::uint64_t{1} << (i % 64);
      recoloured_index[i] = 1;
    }
  }
  // The source columns to draw again: new indices, or an index of a changed colour.
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = indices.data() + y * w;
    std::uint8_t* kept = indices_.data() + y * w;
    if (!valid_) {
      runs_[y * max_runs] = {0, width};
      run_count_[y] = 1;
    } else {
      run_count_[y] = 0;
      std::array<std::uint64_t, 4>& uses = uses_[y];
      const bool new_indices = std::memcmp(row, kept, w) != 0;
      if (new_indices) {
        find_runs(y, row, kept, nullptr);
        // A few new pixels (a wipe's columns, a glyph's edge) add their indices to the row's set;
        // more make it afresh. The set may then hold an index the row no longer shows, which
        // costs a look at the row when that colour changes, never a pixel left unwritten.
        int changed = 0;
        for (int k = 0; k < run_count_[y]; ++k) {
          const Run& r = runs_[y * max_runs + static_cast<std::size_t>(k)];
          changed += r.right - r.left;
        }
        if (changed <= few_pixels) {
          for (int k = 0; k < run_count_[y]; ++k) {
            const Run& r = runs_[y * max_runs + static_cast<std::size_t>(k)];
            for (int x = r.left; x < r.right; ++x) {
              const std::uint8_t i = row[static_cast<std::size_t>(x)];
              uses[i / 64] |= std::uint64_t{1} << (i % 64);
            }
          }
        } else {
          uses = index_set(row, w);
        }
      }
      bool recolour = false;
      for (std::size_t k = 0; k < 4; ++k) recolour = recolour || (uses[k] & recoloured[k]) != 0;
      if (recolour) find_runs(y, row, kept, &recoloured_index);
      if (!new_indices) continue;  // the row as kept already
    }
    std::memcpy(kept, row, w);
    if (!valid_) uses_[y] = index_set(row, w);
  }
  colours_ = colours;
  valid_ = true;

  written_.clear();
  int open = 0;  // rectangles of written_ that reach the row before: open_[0, open)
  held_ = {};
  // The source rows the runs of the row before came from, and the rectangle each run grew: an
  // output row made from the same rows (three or four in a row at the usual sizes) has the same
  // runs and grows the same rectangles.
  int last_first = -1;
  int last_second = -1;
  std::array<std::size_t, 2 * max_runs> run_rects{};
  for (int y = 0; y < out_height; ++y) {
    const Tap& t = down_[static_cast<std::size_t>(y)];
    const int second = t.weight != 0 && t.second != t.first ? t.second : -1;
    std::uint32_t* const out_row =
        out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out_pitch);
    if (t.first == last_first && second == last_second) {
      for (std::size_t i = 0; i < out_runs_.size(); ++i) {
        const Run& run = out_runs_[i];
        const std::uint32_t* first_row = scaled_row(t.first, run.left, run.right);
        const std::uint32_t* second_row =
            t.weight == 0 ? first_row : scaled_row(t.second, run.left, run.right);
        write_row(t, first_row, second_row, out_row, run.left, run.right);
        written_[run_rects[i]].bottom = y + 1;
      }
      continue;
    }
    last_first = t.first;
    last_second = second;
    output_runs(y);
    int next_open = 0;
    for (std::size_t n = 0; n < out_runs_.size(); ++n) {
      const Run& run = out_runs_[n];
      const std::uint32_t* first_row = scaled_row(t.first, run.left, run.right);
      const std::uint32_t* second_row =
          t.weight == 0 ? first_row : scaled_row(t.second, run.left, run.right);
      write_row(t, first_row, second_row, out_row, run.left, run.right);
      // A rectangle of the row before grows down over the run: the one rectangle when the row
      // is one run too, else one whose columns the run overlaps.
      std::size_t grown = written_.size();
      for (int i = 0; i < open; ++i) {
        const std::size_t k = open_[static_cast<std::size_t>(i)];
        const ViewRect& r = written_[k];
        if ((open == 1 && out_runs_.size() == 1) || (run.left < r.right && r.left < run.right)) {
          grown = k;
          break;
        }
      }
      if (grown == written_.size()) {
        written_.push_back({run.left, y, run.right, y + 1});
      } else {
        ViewRect& r = written_[grown];
        r.left = std::min(r.left, run.left);
        r.right = std::max(r.right, run.right);
        r.bottom = y + 1;
      }
      run_rects[n] = grown;
      const auto next = std::span(next_open_).first(static_cast<std::size_t>(next_open));
      if (std::ranges::find(next, grown) == next.end()) {
        next_open_[static_cast<std::size_t>(next_open++)] = grown;
      }
    }
    std::swap(open_, next_open_);
    open = next_open;
  }
  return written_;
}

}  // namespace view
