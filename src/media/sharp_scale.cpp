#include "media/sharp_scale.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace media {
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

// a + (b - a) x w / 256 on each of the four bytes, rounded to the nearest.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  const std::uint32_t v = 256 - w;
  const std::uint32_t rb =
      (((a & 0x00FF00FFU) * v + (b & 0x00FF00FFU) * w + 0x00800080U) >> 8) & 0x00FF00FFU;
  const std::uint32_t ag =
      (((a >> 8) & 0x00FF00FFU) * v + ((b >> 8) & 0x00FF00FFU) * w + 0x00800080U) & 0xFF00FF00U;
  return rb | ag;
}

// Two whole rows blended the same way: byte by byte in 16 bits, which the compiler turns into
// vector instructions (a row is most of the work at the usual sizes).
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

// One source row scaled across into `row` (out_width pixels); `colour(x)` is the colour of
// source pixel x. A whole multiple across repeats each pixel, with nothing to blend.
template <typename Colour>
void scale_across(const Colour& colour, int width, const std::vector<Tap>& across,
                  std::uint32_t* row) {
  const auto w = across.size();
  if (w % static_cast<std::size_t>(width) == 0) {
    const auto repeat = static_cast<std::ptrdiff_t>(w / static_cast<std::size_t>(width));
    std::uint32_t* o = row;
    for (int x = 0; x < width; ++x, o += repeat) std::fill_n(o, repeat, colour(x));
    return;
  }
  for (std::size_t x = 0; x < w; ++x) {
    const Tap& t = across[x];
    row[x] = t.weight == 0 ? colour(t.first) : blend(colour(t.first), colour(t.second), t.weight);
  }
}

// Output row `t` of two source rows already scaled across.
void write_row(const Tap& t, const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out,
               std::size_t count) {
  if (t.weight == 0) {
    std::copy(a, a + count, out);
  } else {
    blend_rows(a, b, out, count, t.weight);
  }
}

bool fits(std::size_t source, int width, int height, std::size_t out, int out_width, int out_height,
          int out_pitch) {
  return width > 0 && height > 0 && out_width > 0 && out_height > 0 && out_pitch >= out_width &&
         source >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height) &&
         out >= static_cast<std::size_t>(out_pitch) * static_cast<std::size_t>(out_height - 1) +
                    static_cast<std::size_t>(out_width);
}

std::uint32_t opaque(const Rgb8& c) {
  return 0xFF000000U | (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2];
}

}  // namespace

void sharp_scale(std::span<const std::uint32_t> source, int width, int height,
                 std::span<std::uint32_t> out, int out_width, int out_height, int out_pitch) {
  if (!fits(source.size(), width, height, out.size(), out_width, out_height, out_pitch)) {
    throw std::invalid_argument("sharp_scale: sizes do not fit");
  }
  const std::vector<Tap> across = taps(width, out_width);
  const std::vector<Tap> down = taps(height, out_height);
  const auto w = static_cast<std::size_t>(out_width);
  // The source rows scaled across, two at a time, as the output rows go down.
  std::vector<std::uint32_t> rows(2 * w);
  int held[2] = {-1, -1};
  const auto scaled_row = [&](int y) -> const std::uint32_t* {
    const int slot = y & 1;
    std::uint32_t* row = rows.data() + static_cast<std::size_t>(slot) * w;
    if (held[slot] != y) {
      const std::uint32_t* s =
          source.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
      scale_across([s](int x) { return s[x]; }, width, across, row);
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
              out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out_pitch), w);
  }
}

const std::vector<RowSpan>& SharpScaler::update(std::span<const std::uint8_t> indices, int width,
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
    indices_.assign(w * h, 0);
    uses_.assign(h, {});
    dirty_.assign(h, 0);
    rows_.assign(2 * static_cast<std::size_t>(out_width), 0);
    valid_ = false;
  }

  // The palette entries whose colour changed.
  std::array<std::uint32_t, 256> colours{};
  std::array<std::uint64_t, 4> recoloured{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = opaque(palette[i]);
    if (colours[i] != colours_[i]) recoloured[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  // The source rows to draw again: new indices, or an index of a changed colour.
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = indices.data() + y * w;
    std::uint8_t* kept = indices_.data() + y * w;
    bool dirty = !valid_;
    if (!valid_ || std::memcmp(row, kept, w) != 0) {
      std::memcpy(kept, row, w);
      std::array<std::uint64_t, 4>& uses = uses_[y];
      uses = {};
      for (std::size_t x = 0; x < w; ++x) uses[row[x] / 64] |= std::uint64_t{1} << (row[x] % 64);
      dirty = true;
    }
    for (std::size_t k = 0; k < 4 && !dirty; ++k) dirty = (uses_[y][k] & recoloured[k]) != 0;
    dirty_[y] = dirty ? 1 : 0;
  }
  colours_ = colours;
  valid_ = true;

  written_.clear();
  const auto ow = static_cast<std::size_t>(out_width);
  int held[2] = {-1, -1};
  const auto scaled_row = [&](int y) -> const std::uint32_t* {
    const int slot = y & 1;
    std::uint32_t* row = rows_.data() + static_cast<std::size_t>(slot) * ow;
    if (held[slot] != y) {
      const std::uint8_t* s = indices_.data() + static_cast<std::size_t>(y) * w;
      scale_across([&](int x) { return colours[s[x]]; }, width, across_, row);
      held[slot] = y;
    }
    return row;
  };
  for (int y = 0; y < out_height; ++y) {
    const Tap& t = down_[static_cast<std::size_t>(y)];
    const bool first_dirty = dirty_[static_cast<std::size_t>(t.first)] != 0;
    if (!first_dirty && (t.weight == 0 || dirty_[static_cast<std::size_t>(t.second)] == 0)) {
      continue;
    }
    const std::uint32_t* a = scaled_row(t.first);
    const std::uint32_t* b = t.weight == 0 ? a : scaled_row(t.second);
    write_row(t, a, b,
              out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out_pitch), ow);
    if (!written_.empty() && written_.back().end == y) {
      written_.back().end = y + 1;
    } else {
      written_.push_back({y, y + 1});
    }
  }
  return written_;
}

}  // namespace media
