// 32-bit pixels to limited-range BT.709 4:2:0: colours against the standard's own equations,
// chroma from the mean of each 2x2 block, and a region converted alone.

#include "formats/yuv_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

struct Expected {
  double y, cb, cr;
};

// ITU-R BT.709: E'Y = 0.2126 R + 0.7152 G + 0.0722 B; Cb, Cr the scaled colour differences;
// 8-bit limited range: Y 16..235, Cb and Cr 16..240 around 128.
Expected bt709(int r, int g, int b) {
  const double rr = r / 255.0;
  const double gg = g / 255.0;
  const double bb = b / 255.0;
  const double ey = 0.2126 * rr + 0.7152 * gg + 0.0722 * bb;
  return {16 + 219 * ey, 128 + 224 * (bb - ey) / 1.8556, 128 + 224 * (rr - ey) / 1.5748};
}

struct Planes {
  std::vector<std::uint8_t> y, u, v;
  Planes(int w, int h)
      : y(static_cast<std::size_t>(w * h), 1),
        u(static_cast<std::size_t>(w * h / 4), 1),
        v(static_cast<std::size_t>(w * h / 4), 1) {}
  formats::YuvPlanes spans() { return {y, u, v}; }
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

}  // namespace
