#include "media/sharp_scale.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace media {
namespace {

// Where output pixel o takes its colour along one axis: source pixels `first` and `second`,
// `weight` /256 of the way from the first to the second.
struct Tap {
  int first = 0;
  int second = 0;
  std::uint32_t weight = 0;
};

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

}  // namespace

void sharp_scale(std::span<const std::uint32_t> source, int width, int height,
                 std::span<std::uint32_t> out, int out_width, int out_height, int out_pitch) {
  if (width <= 0 || height <= 0 || out_width <= 0 || out_height <= 0 || out_pitch < out_width ||
      source.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) ||
      out.size() < static_cast<std::size_t>(out_pitch) * static_cast<std::size_t>(out_height - 1) +
                       static_cast<std::size_t>(out_width)) {
    throw std::invalid_argument("sharp_scale: sizes do not fit");
  }
  const std::vector<Tap> across = taps(width, out_width);
  const std::vector<Tap> down = taps(height, out_height);
  const auto w = static_cast<std::size_t>(out_width);
  const int whole_across = out_width % width == 0 ? out_width / width : 0;
  // The source rows scaled across, two at a time, as the output rows go down.
  std::vector<std::uint32_t> rows(2 * w);
  int held[2] = {-1, -1};
  const auto scaled_row = [&](int y, int slot) -> const std::uint32_t* {
    std::uint32_t* row = rows.data() + static_cast<std::size_t>(slot) * w;
    if (held[slot] != y) {
      const std::uint32_t* s =
          source.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
      if (whole_across > 0) {
        // A whole multiple across: each pixel repeated, nothing to blend.
        std::uint32_t* o = row;
        for (int x = 0; x < width; ++x, o += whole_across) std::fill_n(o, whole_across, s[x]);
      } else {
        for (std::size_t x = 0; x < w; ++x) {
          const Tap& t = across[x];
          row[x] = t.weight == 0 ? s[t.first] : blend(s[t.first], s[t.second], t.weight);
        }
      }
      held[slot] = y;
    }
    return row;
  };
  for (int y = 0; y < out_height; ++y) {
    const Tap& t = down[static_cast<std::size_t>(y)];
    std::uint32_t* o =
        out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out_pitch);
    // Rows come in order, so each slot keeps its row while it is still needed.
    const std::uint32_t* a = scaled_row(t.first, t.first & 1);
    if (t.weight == 0) {
      std::copy(a, a + w, o);
      continue;
    }
    const std::uint32_t* b = scaled_row(t.second, t.second & 1);
    blend_rows(a, b, o, w, t.weight);
  }
}

}  // namespace media
