#include "formats/yuv_convert.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace formats {
namespace {

// BT.709: Y = 16 + 219 (0.2126 R + 0.7152 G + 0.0722 B) / 255, Cb and Cr 128 + 224 times the
// scaled differences; coefficients in 256ths. The 16 is folded into the rounding: 16 x 256 +
// 128 = 4224.
constexpr int luma_red = 47;
constexpr int luma_green = 157;
constexpr int luma_blue = 16;
constexpr int luma_bias = 4224;
// Chroma from the sums of a 2x2 block's components (the mean's chroma, in 1024ths).
constexpr int cb_red = -26;
constexpr int cb_green = -87;
constexpr int cb_blue = 113;
constexpr int cr_red = 112;
constexpr int cr_green = -102;
constexpr int cr_blue = -10;
constexpr int chroma_rounding = 512;

std::uint8_t luma(std::uint32_t p) {
  const auto r = static_cast<int>((p >> 16) & 0xFF);
  const auto g = static_cast<int>((p >> 8) & 0xFF);
  const auto b = static_cast<int>(p & 0xFF);
  return static_cast<std::uint8_t>((luma_red * r + luma_green * g + luma_blue * b + luma_bias) >>
                                   8);
}

std::uint8_t chroma(int r, int g, int b, int red, int green, int blue) {
  return static_cast<std::uint8_t>(
      std::clamp(128 + ((red * r + green * g + blue * b + chroma_rounding) >> 10), 16, 240));
}

// The chroma of block i of two rows.
void block_chroma(const std::uint32_t* row0, const std::uint32_t* row1, std::size_t i,
                  std::uint8_t* cb, std::uint8_t* cr) {
  const std::uint32_t a = row0[2 * i];
  const std::uint32_t b = row0[2 * i + 1];
  const std::uint32_t c = row1[2 * i];
  const std::uint32_t d = row1[2 * i + 1];
  // Red and blue summed side by side in 16-bit halves (at most 4 x 255 each).
  const std::uint32_t red_blue =
      (a & 0xFF00FFu) + (b & 0xFF00FFu) + (c & 0xFF00FFu) + (d & 0xFF00FFu);
  const auto r = static_cast<int>(red_blue >> 16);
  const auto g = static_cast<int>(((a >> 8) & 0xFF) + ((b >> 8) & 0xFF) + ((c >> 8) & 0xFF) +
                                  ((d >> 8) & 0xFF));
  const auto bl = static_cast<int>(red_blue & 0xFFFF);
  cb[i] = chroma(r, g, bl, cb_red, cb_green, cb_blue);
  cr[i] = chroma(r, g, bl, cr_red, cr_green, cr_blue);
}

#if defined(__SSE2__)
// Vector forms of the same integer sums, exact to the bit: a pixel 0xAARRGGBB masked to its
// blue and red bytes is two 16-bit lanes (B, R), shifted down by 8 two more (G, A), and a
// multiply-add of a pair of lanes by a pair of coefficients gives a 32-bit sum.

__m128i pair(int low, int high) {
  return _mm_set1_epi32(
      static_cast<int>(static_cast<std::uint16_t>(low) | (static_cast<std::uint32_t>(high) << 16)));
}

// Four pixels' luma in 32-bit lanes.
__m128i luma4(__m128i pixels) {
  const __m128i bytes = _mm_set1_epi32(0x00FF00FF);
  const __m128i blue_red = _mm_and_si128(pixels, bytes);
  const __m128i green = _mm_and_si128(_mm_srli_epi32(pixels, 8), bytes);
  const __m128i sum = _mm_add_epi32(_mm_madd_epi16(blue_red, pair(luma_blue, luma_red)),
                                    _mm_madd_epi16(green, pair(luma_green, 0)));
  return _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(luma_bias)), 8);
}

// Luma of the first pixels of a row, sixteen at a time; returns how many.
std::size_t luma_vector(const std::uint32_t* pixels, std::uint8_t* out, std::size_t count) {
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const auto* p = reinterpret_cast<const __m128i*>(pixels + i);
    const __m128i low = _mm_packs_epi32(luma4(_mm_loadu_si128(p)), luma4(_mm_loadu_si128(p + 1)));
    const __m128i high =
        _mm_packs_epi32(luma4(_mm_loadu_si128(p + 2)), luma4(_mm_loadu_si128(p + 3)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
  }
  return i;
}

// Two blocks (four pixels of each row): their chroma sums less the rounding, shifted, in lanes
// 0 and 2 of `cb` and `cr`.
void chroma2(__m128i row0, __m128i row1, __m128i& cb, __m128i& cr) {
  const __m128i bytes = _mm_set1_epi32(0x00FF00FF);
  __m128i blue_red = _mm_add_epi16(_mm_and_si128(row0, bytes), _mm_and_si128(row1, bytes));
  __m128i green = _mm_add_epi16(_mm_and_si128(_mm_srli_epi32(row0, 8), bytes),
                                _mm_and_si128(_mm_srli_epi32(row1, 8), bytes));
  // Each pixel's sums plus its neighbour's: a block's sums in its left pixel's lanes.
  blue_red = _mm_add_epi16(blue_red, _mm_shuffle_epi32(blue_red, _MM_SHUFFLE(2, 3, 0, 1)));
  green = _mm_add_epi16(green, _mm_shuffle_epi32(green, _MM_SHUFFLE(2, 3, 0, 1)));
  const __m128i rounding = _mm_set1_epi32(chroma_rounding);
  cb = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(blue_red, pair(cb_blue, cb_red)),
                                                  _mm_madd_epi16(green, pair(cb_green, 0))),
                                    rounding),
                      10);
  cr = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(blue_red, pair(cr_blue, cr_red)),
                                                  _mm_madd_epi16(green, pair(cr_green, 0))),
                                    rounding),
                      10);
}

// Lanes 0 and 2 of a, then of b.
__m128i even_lanes(__m128i a, __m128i b) {
  return _mm_castps_si128(
      _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}

// Chroma of the first blocks of two rows, eight at a time; returns how many.
std::size_t chroma_vector(const std::uint32_t* row0, const std::uint32_t* row1, std::uint8_t* cb,
                          std::uint8_t* cr, std::size_t blocks) {
  const __m128i lowest = _mm_set1_epi16(16 - 128);
  const __m128i highest = _mm_set1_epi16(240 - 128);
  const __m128i middle = _mm_set1_epi16(128);
  std::size_t i = 0;
  for (; i + 8 <= blocks; i += 8) {
    const auto* p0 = reinterpret_cast<const __m128i*>(row0 + 2 * i);
    const auto* p1 = reinterpret_cast<const __m128i*>(row1 + 2 * i);
    __m128i b0, b1, b2, b3, r0, r1, r2, r3;
    chroma2(_mm_loadu_si128(p0), _mm_loadu_si128(p1), b0, r0);
    chroma2(_mm_loadu_si128(p0 + 1), _mm_loadu_si128(p1 + 1), b1, r1);
    chroma2(_mm_loadu_si128(p0 + 2), _mm_loadu_si128(p1 + 2), b2, r2);
    chroma2(_mm_loadu_si128(p0 + 3), _mm_loadu_si128(p1 + 3), b3, r3);
    __m128i b16 = _mm_packs_epi32(even_lanes(b0, b1), even_lanes(b2, b3));
    __m128i r16 = _mm_packs_epi32(even_lanes(r0, r1), even_lanes(r2, r3));
    b16 = _mm_add_epi16(_mm_min_epi16(_mm_max_epi16(b16, lowest), highest), middle);
    r16 = _mm_add_epi16(_mm_min_epi16(_mm_max_epi16(r16, lowest), highest), middle);
    const __m128i both = _mm_packus_epi16(b16, r16);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + i), both);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + i), _mm_unpackhi_epi64(both, both));
  }
  return i;
}
#else
std::size_t luma_vector(const std::uint32_t*, std::uint8_t*, std::size_t) {
  return 0;
}
std::size_t chroma_vector(const std::uint32_t*, const std::uint32_t*, std::uint8_t*, std::uint8_t*,
                          std::size_t) {
  return 0;
}
#endif

void luma_row(const std::uint32_t* pixels, std::uint8_t* out, std::size_t count) {
  for (std::size_t i = luma_vector(pixels, out, count); i < count; ++i) out[i] = luma(pixels[i]);
}

void chroma_row(const std::uint32_t* row0, const std::uint32_t* row1, std::uint8_t* cb,
                std::uint8_t* cr, std::size_t blocks) {
  for (std::size_t i = chroma_vector(row0, row1, cb, cr, blocks); i < blocks; ++i) {
    block_chroma(row0, row1, i, cb, cr);
  }
}

}  // namespace

void to_yuv420(std::span<const std::uint32_t> pixels, int width, int height, int left, int top,
               int right, int bottom, const YuvPlanes& planes) {
  left = std::max(left, 0) & ~1;
  top = std::max(top, 0) & ~1;
  right = std::min((right + 1) & ~1, width);
  bottom = std::min((bottom + 1) & ~1, height);
  if (left >= right) return;
  const auto w = static_cast<std::size_t>(width);
  const auto x = static_cast<std::size_t>(left);
  const auto count = static_cast<std::size_t>(right - left);
  const auto luma_stride = static_cast<std::size_t>(planes.luma_stride);
  const auto chroma_stride = static_cast<std::size_t>(planes.chroma_stride);
  for (int y = top; y < bottom; y += 2) {
    const auto row = static_cast<std::size_t>(y);
    const std::uint32_t* row0 = pixels.data() + row * w + x;
    const std::uint32_t* row1 = row0 + w;
    std::uint8_t* luma_out = planes.y.data() + row * luma_stride + x;
    luma_row(row0, luma_out, count);
    luma_row(row1, luma_out + luma_stride, count);
    const std::size_t chroma_at = row / 2 * chroma_stride + x / 2;
    chroma_row(row0, row1, planes.u.data() + chroma_at, planes.v.data() + chroma_at, count / 2);
  }
}

}  // namespace formats
