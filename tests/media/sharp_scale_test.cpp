// Sharp scaling on the CPU: whole multiples repeat pixels exactly; between them only the pixels
// that straddle two source pixels are blended.

#include "media/sharp_scale.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::uint32_t black = 0xFF000000;
constexpr std::uint32_t white = 0xFFFFFFFF;
constexpr std::uint32_t red = 0xFFFF0000;
constexpr std::uint32_t blue = 0xFF0000FF;

std::vector<std::uint32_t> scaled(const std::vector<std::uint32_t>& source, int w, int h, int ow,
                                  int oh) {
  std::vector<std::uint32_t> out(static_cast<std::size_t>(ow * oh));
  media::sharp_scale(source, w, h, out, ow, oh, ow);
  return out;
}

TEST(SharpScale, WholeMultiplesRepeatEachPixel) {
  // 2 x 2 to 4 x 6: two across, three down.
  const std::vector<std::uint32_t> out = scaled({red, blue, black, white}, 2, 2, 4, 6);
  const std::vector<std::uint32_t> expected{red,   red,   blue,  blue,  red,   red,   blue,  blue,
                                            red,   red,   blue,  blue,  black, black, white, white,
                                            black, black, white, white, black, black, white, white};
  EXPECT_EQ(out, expected);
}

TEST(SharpScale, BetweenMultiplesOnlyTheStraddlingPixelIsBlended) {
  // Black and white, 2 to 5 across: repeated twice to BBWW, then sampled at 5 centres; the
  // middle one falls half-way between the second B and the first W.
  EXPECT_EQ(scaled({black, white}, 2, 1, 5, 1),
            (std::vector<std::uint32_t>{black, black, 0xFF808080, white, white}));
  // Down, 1 to 1.5 times: repeated once, so every row but the pure first and last is a blend.
  EXPECT_EQ(scaled({black, white}, 1, 2, 1, 3),
            (std::vector<std::uint32_t>{black, 0xFF808080, white}));
}

TEST(SharpScale, BlendsEachChannelAndKeepsThePitch) {
  // Red to blue across 2 to 5; output rows 7 pixels apart, the rest left as it was.
  std::vector<std::uint32_t> out(2 * 7, 0x12345678);
  media::sharp_scale(std::vector<std::uint32_t>{red, blue, red, blue}, 2, 2, out, 5, 2, 7);
  const std::vector<std::uint32_t> row{red, red, 0xFF800080, blue, blue};
  EXPECT_EQ(std::vector<std::uint32_t>(out.begin(), out.begin() + 5), row);
  EXPECT_EQ(std::vector<std::uint32_t>(out.begin() + 7, out.begin() + 12), row);
  EXPECT_EQ(out[5], 0x12345678u);
  EXPECT_EQ(out[13], 0x12345678u);
}

TEST(SharpScale, SizesThatDoNotFitAreRefused) {
  std::vector<std::uint32_t> out(10);
  EXPECT_THROW(media::sharp_scale(std::vector<std::uint32_t>(3), 2, 2, out, 5, 2, 5),
               std::invalid_argument);
  EXPECT_THROW(media::sharp_scale(std::vector<std::uint32_t>(4), 2, 2, out, 5, 3, 5),
               std::invalid_argument);
  EXPECT_THROW(media::sharp_scale(std::vector<std::uint32_t>(4), 2, 2, out, 5, 2, 4),
               std::invalid_argument);
}

}  // namespace
