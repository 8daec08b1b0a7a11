// 32-bit pixels to limited-range BT.709 4:2:0: colours against the standard's own equations,
// chroma from the mean of each 2x2 block, and a region converted alone, the same whatever its
// offset and width (the many pixels at once of a wide region, the few of a narrow one).

#include "formats/yuv_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Expected {
  double y, cb, cr;
};

// ITU-R BT.709: E'Y = 0.2126 R + 0.7152 G + 0.0722 B; Cb, Cr the scaled colour differences;
// 8-bit limited range: Y 16..235, Cb and Cr 16..240 around 128.
Expected bt709(double r, double g, double b) {
  const double rr = r / 255.0;
  const double gg = g / 255.0;
  const double bb = b / 255.0;
  const double ey = 0.2126 * rr + 0.7152 * gg + 0.0722 * bb;
  return {16 + 219 * ey, 128 + 224 * (bb - ey) / 1.8556, 128 + 224 * (rr - ey) / 1.5748};
}

struct Planes {
  int width;
  std::vector<std::uint8_t> y, u, v;
  Planes(int w, int h)
      : width(w),
        y(static_cast<std::size_t>(w * h), 1),
        u(static_cast<std::size_t>(w * h / 4), 1),
        v(static_cast<std::size_t>(w * h / 4), 1) {}
  formats::YuvPlanes spans() { return {y, u, v, width, width / 2}; }
};

TEST(YuvConvert, ColoursFollowTheBt709Equations) {
  const std::uint32_t colours[] = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00,
                                   0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF,
                                   0xFF808080, 0xFF4A2B9C, 0xFFF3D018, 0xFF102030};
  for (const std::uint32_t c : colours) {
    const std::vector<std::uint32_t> pixels(4, c);
    Planes planes(2, 2);
    formats::to_yuv420(pixels, 2, 2, 0, 0, 2, 2, planes.spans());
    const Expected e = bt709(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                             static_cast<int>(c & 0xFF));
    for (const std::uint8_t y : planes.y) EXPECT_NEAR(y, e.y, 1.0) << std::hex << c;
    EXPECT_NEAR(planes.u[0], e.cb, 1.0) << std::hex << c;
    EXPECT_NEAR(planes.v[0], e.cr, 1.0) << std::hex << c;
  }
}

TEST(YuvConvert, ChromaIsTheMeanOfEachBlockAndARegionTouchesOnlyItsBlocks) {
  // 4 x 4: the left 2 x 2 block red and blue in columns, the rest black.
  std::vector<std::uint32_t> pixels(16, 0xFF000000);
  pixels[0] = pixels[4] = 0xFFFF0000;
  pixels[1] = pixels[5] = 0xFF0000FF;
  Planes planes(4, 4);
  // Column 1 alone, rows 0..1: widened to the whole top-left block, nothing else.
  formats::to_yuv420(pixels, 4, 4, 1, 0, 2, 1, planes.spans());
  const Expected e = bt709(128, 0, 128);  // the block's mean (red and blue halves)
  EXPECT_NEAR(planes.u[0], e.cb, 1.0);
  EXPECT_NEAR(planes.v[0], e.cr, 1.0);
  EXPECT_NEAR(planes.y[0], bt709(255, 0, 0).y, 1.0);
  EXPECT_NEAR(planes.y[1], bt709(0, 0, 255).y, 1.0);
  EXPECT_NEAR(planes.y[4], bt709(255, 0, 0).y, 1.0);
  for (const std::size_t untouched : {2u, 3u, 6u, 7u, 8u, 15u}) {
    EXPECT_EQ(planes.y[untouched], 1) << untouched;
  }
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(planes.u[i], 1) << i;
    EXPECT_EQ(planes.v[i], 1) << i;
  }
}

// A picture of random colours with solid 2x2 blocks of the extremes (pure blue and red give the
// chroma's clamped ends), and planes with padded rows of their own.
struct PaddedPicture {
  static constexpr int width = 96;
  static constexpr int height = 6;
  static constexpr int luma_stride = 112;
  static constexpr int chroma_stride = 56;
  static constexpr std::uint8_t untouched = 0xA5;
  std::vector<std::uint32_t> pixels;
  PaddedPicture() : pixels(width * height) {
    std::mt19937 random(7);
    for (std::uint32_t& p : pixels) p = 0xFF000000u | (random() & 0xFFFFFFu);
    const std::uint32_t extremes[] = {0xFF0000FF, 0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF,
                                      0xFF000000, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFF00};
    for (int k = 0; k < 8; ++k) {
      const int x = 2 * (5 * k + 1);
      const int y = 2 * (k % 3);
      for (const int i : {0, 1, width, width + 1}) {
        pixels[static_cast<std::size_t>(y * width + x + i)] = extremes[k];
      }
    }
  }
  std::vector<std::uint8_t> luma = std::vector<std::uint8_t>(luma_stride * height, untouched);
  std::vector<std::uint8_t> cb = std::vector<std::uint8_t>(chroma_stride * height / 2, untouched);
  std::vector<std::uint8_t> cr = std::vector<std::uint8_t>(chroma_stride * height / 2, untouched);
  formats::YuvPlanes planes() { return {luma, cb, cr, luma_stride, chroma_stride}; }
  void convert(int left, int top, int right, int bottom) {
    formats::to_yuv420(pixels, width, height, left, top, right, bottom, planes());
  }
};

TEST(YuvConvert, EveryRegionGivesTheWholePicturesSamplesThereAndLeavesTheRestAndThePadding) {
  PaddedPicture whole;
  whole.convert(0, 0, PaddedPicture::width, PaddedPicture::height);
  // Every sample near the standard's (the colour of a block's chroma its mean).
  const auto component = [&](int x, int y, int shift) {
    return static_cast<double>(
        (whole.pixels[static_cast<std::size_t>(y * PaddedPicture::width + x)] >> shift) & 0xFF);
  };
  for (int y = 0; y < PaddedPicture::height; ++y) {
    for (int x = 0; x < PaddedPicture::width; ++x) {
      EXPECT_NEAR(whole.luma[static_cast<std::size_t>(y * PaddedPicture::luma_stride + x)],
                  bt709(component(x, y, 16), component(x, y, 8), component(x, y, 0)).y, 1.0)
          << x << "," << y;
      if (x % 2 != 0 || y % 2 != 0) continue;
      double mean[3] = {};
      for (int k = 0; k < 3; ++k) {
        const int shift = 16 - 8 * k;
        mean[k] = (component(x, y, shift) + component(x + 1, y, shift) +
                   component(x, y + 1, shift) + component(x + 1, y + 1, shift)) /
                  4;
      }
      const Expected e = bt709(mean[0], mean[1], mean[2]);
      const auto c = static_cast<std::size_t>(y / 2 * PaddedPicture::chroma_stride + x / 2);
      EXPECT_NEAR(whole.cb[c], std::min(e.cb, 240.0), 1.0) << x << "," << y;
      EXPECT_NEAR(whole.cr[c], std::min(e.cr, 240.0), 1.0) << x << "," << y;
    }
  }
  EXPECT_EQ(whole.luma[PaddedPicture::width], PaddedPicture::untouched) << "padding";
  EXPECT_EQ(whole.cb[PaddedPicture::width / 2], PaddedPicture::untouched) << "padding";
  // Pure blue's Cb and pure red's Cr are past the range and clamped to 240 (at x = 2, y = 0 and
  // x = 12, y = 2).
  EXPECT_EQ(whole.cb[1], 240);
  EXPECT_EQ(whole.cr[PaddedPicture::chroma_stride + 6], 240);
  for (int left = 0; left < PaddedPicture::width; left += 3) {
    for (int right = left + 1; right <= PaddedPicture::width; right += 5) {
      const int top = left % 4;
      const int bottom = PaddedPicture::height - (right % 3);
      PaddedPicture part;
      part.convert(left, top, right, bottom);
      // Widened to whole 2x2 blocks.
      const int x0 = left & ~1;
      const int x1 = (right + 1) & ~1;
      const int y0 = top & ~1;
      const int y1 = (bottom + 1) & ~1;
      for (int y = 0; y < PaddedPicture::height; ++y) {
        for (int x = 0; x < PaddedPicture::luma_stride; ++x) {
          const auto i = static_cast<std::size_t>(y * PaddedPicture::luma_stride + x);
          const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
          ASSERT_EQ(part.luma[i], inside ? whole.luma[i] : PaddedPicture::untouched)
              << "luma " << x << "," << y << " of " << left << ".." << right;
        }
      }
      for (int y = 0; y < PaddedPicture::height / 2; ++y) {
        for (int x = 0; x < PaddedPicture::chroma_stride; ++x) {
          const auto i = static_cast<std::size_t>(y * PaddedPicture::chroma_stride + x);
          const bool inside = 2 * x >= x0 && 2 * x < x1 && 2 * y >= y0 && 2 * y < y1;
          ASSERT_EQ(part.cb[i], inside ? whole.cb[i] : PaddedPicture::untouched)
              << "Cb " << x << "," << y << " of " << left << ".." << right;
          ASSERT_EQ(part.cr[i], inside ? whole.cr[i] : PaddedPicture::untouched)
              << "Cr " << x << "," << y << " of " << left << ".." << right;
        }
      }
    }
  }
}

}  // namespace
