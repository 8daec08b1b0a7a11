#include "formats/yuv_convert.h"

#include <algorithm>
#include <cstddef>

namespace formats {
namespace {

// BT.709: Y = 16 + 219 (0.2126 R + 0.7152 G + 0.0722 B) / 255, Cb and Cr 128 + 224 times the
// scaled differences; coefficients in 256ths.
constexpr int luma(int r, int g, int b) {
  return 16 + ((47 * r + 157 * g + 16 * b + 128) >> 8);
}
// From the sums of four pixels' components: the mean's chroma.
constexpr int cb4(int r, int g, int b) {
  return std::clamp(128 + ((-26 * r - 87 * g + 113 * b + 512) >> 10), 16, 240);
}
constexpr int cr4(int r, int g, int b) {
  return std::clamp(128 + ((112 * r - 102 * g - 10 * b + 512) >> 10), 16, 240);
}

constexpr int red(std::uint32_t p) {
  return static_cast<int>((p >> 16) & 0xFF);
}
constexpr int green(std::uint32_t p) {
  return static_cast<int>((p >> 8) & 0xFF);
}
constexpr int blue(std::uint32_t p) {
  return static_cast<int>(p & 0xFF);
}

}  // namespace

void to_yuv420(std::span<const std::uint32_t> pixels, int width, int height, int left, int top,
               int right, int bottom, const YuvPlanes& planes) {
  left = std::max(left, 0) & ~1;
  top = std::max(top, 0) & ~1;
  right = std::min((right + 1) & ~1, width);
  bottom = std::min((bottom + 1) & ~1, height);
  const auto w = static_cast<std::size_t>(width);
  for (int y = top; y < bottom; y += 2) {
    const std::uint32_t* row0 = pixels.data() + static_cast<std::size_t>(y) * w;
    const std::uint32_t* row1 = row0 + w;
    std::uint8_t* y0 = planes.y.data() + static_cast<std::size_t>(y) * w;
    std::uint8_t* y1 = y0 + w;
    const std::size_t chroma_row = static_cast<std::size_t>(y / 2) * (w / 2);
    for (int x = left; x < right; x += 2) {
      const auto i = static_cast<std::size_t>(x);
      const std::uint32_t a = row0[i];
      const std::uint32_t b = row0[i + 1];
      const std::uint32_t c = row1[i];
      const std::uint32_t d = row1[i + 1];
      y0[i] = static_cast<std::uint8_t>(luma(red(a), green(a), blue(a)));
      y0[i + 1] = static_cast<std::uint8_t>(luma(red(b), green(b), blue(b)));
      y1[i] = static_cast<std::uint8_t>(luma(red(c), green(c), blue(c)));
      y1[i + 1] = static_cast<std::uint8_t>(luma(red(d), green(d), blue(d)));
      const int r = red(a) + red(b) + red(c) + red(d);
      const int g = green(a) + green(b) + green(c) + green(d);
      const int bl = blue(a) + blue(b) + blue(c) + blue(d);
      planes.u[chroma_row + i / 2] = static_cast<std::uint8_t>(cb4(r, g, bl));
      planes.v[chroma_row + i / 2] = static_cast<std::uint8_t>(cr4(r, g, bl));
    }
  }
}

}  // namespace formats
