// Sharp scaling on the CPU: whole multiples repeat pixels exactly; between them only the pixels
// that straddle two source pixels are blended. Kept up to date, only the rows that change are
// written.

#include "view/sharp_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "view/palette_rgb.h"

namespace {

constexpr std::uint32_t black = 0xFF000000;
constexpr std::uint32_t white = 0xFFFFFFFF;
constexpr std::uint32_t red = 0xFFFF0000;
constexpr std::uint32_t blue = 0xFF0000FF;

std::vector<std::uint32_t> scaled(const std::vector<std::uint32_t>& source, int w, int h, int ow,
                                  int oh) {
  std::vector<std::uint32_t> out(static_cast<std::size_t>(ow * oh));
  view::sharp_scale(source, w, h, out, ow, oh, ow);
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
  view::sharp_scale(std::vector<std::uint32_t>{red, blue, red, blue}, 2, 2, out, 5, 2, 7);
  const std::vector<std::uint32_t> row{red, red, 0xFF800080, blue, blue};
  EXPECT_EQ(std::vector<std::uint32_t>(out.begin(), out.begin() + 5), row);
  EXPECT_EQ(std::vector<std::uint32_t>(out.begin() + 7, out.begin() + 12), row);
  EXPECT_EQ(out[5], 0x12345678u);
  EXPECT_EQ(out[13], 0x12345678u);
}

TEST(SharpScale, SizesThatDoNotFitAreRefused) {
  std::vector<std::uint32_t> out(10);
  EXPECT_THROW(view::sharp_scale(std::vector<std::uint32_t>(3), 2, 2, out, 5, 2, 5),
               std::invalid_argument);
  EXPECT_THROW(view::sharp_scale(std::vector<std::uint32_t>(4), 2, 2, out, 5, 3, 5),
               std::invalid_argument);
  EXPECT_THROW(view::sharp_scale(std::vector<std::uint32_t>(4), 2, 2, out, 5, 2, 4),
               std::invalid_argument);
}

// --- An indexed picture kept up to date: only the rows that change are written ----------------

using Palette = std::array<view::Rgb8, 256>;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;
  Palette palette{};
};

Picture random_picture(int width, int height, std::mt19937& random) {
  Picture p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height)), {}};
  for (std::uint8_t& i : p.indices) i = static_cast<std::uint8_t>(random());
  for (view::Rgb8& c : p.palette) {
    c = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
         static_cast<std::uint8_t>(random())};
  }
  return p;
}

// The picture as 0xFFRRGGBB, scaled whole.
std::vector<std::uint32_t> scaled_whole(const Picture& p, int ow, int oh) {
  std::vector<std::uint32_t> argb;
  for (const std::uint8_t i : p.indices) {
    const view::Rgb8& c = p.palette[i];
    argb.push_back(0xFF000000U | (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2]);
  }
  return scaled(argb, p.width, p.height, ow, oh);
}

const std::vector<view::ViewRect>& update(view::SharpScaler& scaler, const Picture& p,
                                          std::vector<std::uint32_t>& out, int ow, int oh) {
  return scaler.update(p.indices, p.width, p.height, p.palette, out, ow, oh, ow);
}

TEST(SharpScaler, FirstPictureIsWrittenWholeAsSharpScaleGivesIt) {
  std::mt19937 random(7);
  struct Case {
    int w, h, ow, oh;
  };
  // Whole multiples, the default window, smoothing on both axes, and a smaller view.
  for (const Case c : {Case{320, 200, 960, 600}, Case{320, 200, 960, 720}, Case{720, 400, 960, 720},
                       Case{13, 7, 50, 33}, Case{40, 30, 17, 11}}) {
    const Picture p = random_picture(c.w, c.h, random);
    view::SharpScaler scaler;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(c.ow * c.oh));
    const std::vector<view::ViewRect> written = update(scaler, p, out, c.ow, c.oh);
    EXPECT_EQ(written, (std::vector<view::ViewRect>{{0, 0, c.ow, c.oh}})) << c.w << "x" << c.h;
    EXPECT_EQ(out, scaled_whole(p, c.ow, c.oh)) << c.w << "x" << c.h;
  }
}

TEST(SharpScaler, ANewRowWritesOnlyTheOutputRowsMadeFromIt) {
  // Two rows of black and white to five: rows 0 and 1 pure black, row 2 the half-way blend,
  // rows 3 and 4 pure white. Each source row then reaches three output rows.
  Picture p{1, 2, {0, 1}, {}};
  p.palette[1] = {255, 255, 255};
  p.palette[2] = {255, 0, 0};
  view::SharpScaler scaler;
  std::vector<std::uint32_t> out(5);
  update(scaler, p, out, 1, 5);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{black, black, 0xFF808080, white, white}));

  constexpr std::uint32_t untouched = 0x12345678;
  std::ranges::fill(out, untouched);
  p.indices[1] = 2;  // white to red
  EXPECT_EQ(update(scaler, p, out, 1, 5), (std::vector<view::ViewRect>{{0, 2, 1, 5}}));
  EXPECT_EQ(out, (std::vector<std::uint32_t>{untouched, untouched, 0xFF800000, red, red}));

  std::ranges::fill(out, untouched);
  p.indices[0] = 1;  // black to white
  EXPECT_EQ(update(scaler, p, out, 1, 5), (std::vector<view::ViewRect>{{0, 0, 1, 3}}));
  EXPECT_EQ(out, (std::vector<std::uint32_t>{white, white, 0xFFFF8080, untouched, untouched}));

  std::ranges::fill(out, untouched);
  EXPECT_TRUE(update(scaler, p, out, 1, 5).empty());  // nothing new
  EXPECT_EQ(out, std::vector<std::uint32_t>(5, untouched));
}

TEST(SharpScaler, APaletteChangeWritesThePixelsThatShowTheColour) {
  // Eight by four, three times each way: index 9 only at source pixel (5, 2), index 200
  // nowhere.
  std::mt19937 random(11);
  Picture p = random_picture(8, 4, random);
  for (std::uint8_t& i : p.indices) i = static_cast<std::uint8_t>(i % 8);
  p.indices[2 * 8 + 5] = 9;
  view::SharpScaler scaler;
  std::vector<std::uint32_t> out(24 * 12);
  update(scaler, p, out, 24, 12);

  constexpr std::uint32_t untouched = 0x12345678;
  std::ranges::fill(out, untouched);
  p.palette[200] = {1, 2, 3};
  EXPECT_TRUE(update(scaler, p, out, 24, 12).empty());
  EXPECT_EQ(out, std::vector<std::uint32_t>(out.size(), untouched));

  p.palette[9] = {4, 5, 6};
  EXPECT_EQ(update(scaler, p, out, 24, 12), (std::vector<view::ViewRect>{{15, 6, 18, 9}}));
  const std::vector<std::uint32_t> whole = scaled_whole(p, 24, 12);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::size_t x = i % 24;
    const bool written = i >= 6 * 24 && i < 9 * 24 && x >= 15 && x < 18;
    EXPECT_EQ(out[i], written ? whole[i] : untouched) << i;
  }
  EXPECT_EQ(out[7 * 24 + 3 * 5 + 1], 0xFF040506u);
}

TEST(SharpScaler, APixelGivenAnIndexTheRowLackedChangesWithThatColour) {
  // Rows of indices 0..7; then one pixel, and then a whole row, given index 9; then 9's colour
  // changes: the pixels that show it now are written again, as the picture scaled afresh.
  for (const int pixels : {1, 8}) {
    std::mt19937 random(13);
    Picture p = random_picture(8, 4, random);
    for (std::uint8_t& i : p.indices) i = static_cast<std::uint8_t>(i % 8);
    view::SharpScaler scaler;
    std::vector<std::uint32_t> out(24 * 12);
    update(scaler, p, out, 24, 12);
    for (int x = 0; x < pixels; ++x) p.indices[static_cast<std::size_t>(8 + x)] = 9;
    update(scaler, p, out, 24, 12);
    ASSERT_EQ(out, scaled_whole(p, 24, 12)) << pixels;
    p.palette[9] = {7, 8, 9};
    EXPECT_FALSE(update(scaler, p, out, 24, 12).empty()) << pixels;
    EXPECT_EQ(out, scaled_whole(p, 24, 12)) << pixels;
  }
}

TEST(SharpScaler, ChangesKeepTheViewEqualToTheWholePictureScaled) {
  // A cycled picture, a band moving down it, and single pixels changed here and there, in
  // turn: after every step the view is the picture scaled afresh, smoothed on both axes, in whole
  // multiples, and smaller than the picture.
  struct Case {
    int ow, oh;
  };
  for (const Case c : {Case{150, 107}, Case{192, 120}, Case{30, 17}}) {
    std::mt19937 random(5);
    Picture p = random_picture(64, 40, random);
    view::SharpScaler scaler;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(c.ow * c.oh));
    for (int step = 0; step < 30; ++step) {
      if (step % 3 == 0) {
        std::rotate(p.palette.begin() + 16, p.palette.begin() + 17, p.palette.begin() + 48);
      }
      for (int y = step; step % 3 == 1 && y < step + 5; ++y) {
        for (int x = 0; x < p.width; ++x) {
          p.indices[static_cast<std::size_t>(y * p.width + x)] =
              static_cast<std::uint8_t>(random());
        }
      }
      for (int k = 0; k < 5; ++k) {
        p.indices[random() % p.indices.size()] = static_cast<std::uint8_t>(random());
      }
      update(scaler, p, out, c.ow, c.oh);
      ASSERT_EQ(out, scaled_whole(p, c.ow, c.oh)) << c.ow << "x" << c.oh << " step " << step;
    }
  }
}

TEST(SharpScaler, WithinARowTheColumnsFromTheFirstToTheLastChangeAreWritten) {
  // Four pixels to seven across: repeated once (4 texels) and sampled at 7 centres, 4/7 of a
  // pixel apart, so source pixel 1 reaches output columns 1 and 2 (as the second of a blend,
  // weights 91 and 238) and 3 (the first, weight 128).
  Picture p{4, 1, {0, 1, 0, 1}, {}};
  p.palette[1] = {255, 255, 255};
  p.palette[2] = {255, 0, 0};
  view::SharpScaler scaler;
  std::vector<std::uint32_t> out(7);
  update(scaler, p, out, 7, 1);
  constexpr std::uint32_t untouched = 0x12345678;
  std::ranges::fill(out, untouched);
  p.indices[1] = 2;  // white to red, between two blacks
  EXPECT_EQ(update(scaler, p, out, 7, 1), (std::vector<view::ViewRect>{{1, 0, 4, 1}}));
  EXPECT_EQ(out, (std::vector<std::uint32_t>{untouched, 0xFF5B0000, 0xFFED0000, 0xFF800000,
                                             untouched, untouched, untouched}));
  // Two changes in one row: everything between them too.
  std::ranges::fill(out, untouched);
  p.indices[0] = 1;
  p.indices[3] = 0;
  EXPECT_EQ(update(scaler, p, out, 7, 1), (std::vector<view::ViewRect>{{0, 0, 7, 1}}));
  EXPECT_EQ(out, scaled_whole(p, 7, 1));
  // Neighbouring rows of other columns merge into one rectangle that holds both.
  Picture two{4, 2, {0, 1, 0, 1, 0, 1, 0, 1}, p.palette};
  std::vector<std::uint32_t> tall(7 * 2);
  view::SharpScaler two_rows;
  update(two_rows, two, tall, 7, 2);
  two.indices[0] = 2;
  two.indices[7] = 2;
  EXPECT_EQ(update(two_rows, two, tall, 7, 2), (std::vector<view::ViewRect>{{0, 0, 7, 2}}));
  EXPECT_EQ(tall, scaled_whole(two, 7, 2));
}

TEST(SharpScaler, NewIndicesFarApartInARowAreWrittenAsRunsOfTheirOwn) {
  // Forty pixels by two, three times across and down: a pixel reaches three output columns.
  struct Case {
    std::string what;
    std::vector<int> changed;  // columns of both rows given a new index
    std::vector<view::ViewRect> written;
  };
  const std::vector<Case> cases{
      {"a wipe's two columns at the sides", {2, 37}, {{6, 0, 9, 6}, {111, 0, 114, 6}}},
      {"two changes closer than eight pixels: one run", {10, 17}, {{30, 0, 54, 6}}},
      {"four runs",
       {0, 10, 20, 30},
       {{0, 0, 3, 6}, {30, 0, 33, 6}, {60, 0, 63, 6}, {90, 0, 93, 6}}},
      {"five: from the first to the last", {0, 9, 18, 27, 36}, {{0, 0, 111, 6}}},
  };
  for (const Case& c : cases) {
    std::mt19937 random(9);
    Picture p = random_picture(40, 2, random);
    view::SharpScaler scaler;
    std::vector<std::uint32_t> out(120 * 6);
    update(scaler, p, out, 120, 6);
    constexpr std::uint32_t untouched = 0x12345678;
    std::ranges::fill(out, untouched);
    for (const int x : c.changed) {
      for (int y = 0; y < 2; ++y) {
        std::uint8_t& i = p.indices[static_cast<std::size_t>(y * 40 + x)];
        i = static_cast<std::uint8_t>(i + 1);
      }
    }
    EXPECT_EQ(update(scaler, p, out, 120, 6), c.written) << c.what;
    const std::vector<std::uint32_t> whole = scaled_whole(p, 120, 6);
    for (std::size_t k = 0; k < out.size(); ++k) {
      const auto x = static_cast<int>(k % 120);
      const auto y = static_cast<int>(k / 120);
      const bool in_rect = std::ranges::any_of(c.written, [&](const view::ViewRect& r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      });
      // Each changed pixel is written; nothing outside the rectangles is.
      if (in_rect) {
        if (out[k] != untouched) {
          EXPECT_EQ(out[k], whole[k]) << c.what << " at " << k;
        }
      } else {
        EXPECT_EQ(out[k], untouched) << c.what << " at " << k;
      }
    }
    for (const int x : c.changed) {
      EXPECT_EQ(out[static_cast<std::size_t>(3 * x + 1)],
                whole[static_cast<std::size_t>(3 * x + 1)])
          << c.what << " column " << x;
    }
  }
}

TEST(SharpScaler, AfterInvalidateOrInAnotherBufferEverythingIsWritten) {
  std::mt19937 random(3);
  const Picture p = random_picture(10, 10, random);
  view::SharpScaler scaler;
  std::vector<std::uint32_t> out(30 * 30);
  update(scaler, p, out, 30, 30);
  scaler.invalidate();
  std::ranges::fill(out, 0);
  EXPECT_EQ(update(scaler, p, out, 30, 30), (std::vector<view::ViewRect>{{0, 0, 30, 30}}));
  EXPECT_EQ(out, scaled_whole(p, 30, 30));
  std::vector<std::uint32_t> other(30 * 30);
  EXPECT_EQ(update(scaler, p, other, 30, 30), (std::vector<view::ViewRect>{{0, 0, 30, 30}}));
  EXPECT_EQ(other, out);
  // Another size of view.
  std::vector<std::uint32_t> smaller(20 * 20);
  EXPECT_EQ(update(scaler, p, smaller, 20, 20), (std::vector<view::ViewRect>{{0, 0, 20, 20}}));
  EXPECT_EQ(smaller, scaled_whole(p, 20, 20));
}

TEST(SharpScaler, WritesEachPixelInTheLayoutItWasMadeFor) {
  // The play window's 0xFFRRGGBB and a canvas's bytes R, G, B, FFh: the first picture and a
  // palette change after it, each the whole picture scaled afresh in that layout; where the view
  // repeats a pixel whole (3x across and down) its bytes in memory are the colour's own.
  struct Case {
    view::PixelLayout layout;
    std::array<int, 4> bytes;  // where red, green, blue and FFh lie in a pixel's memory
  };
  for (const Case c : {Case{view::PixelLayout::argb, {2, 1, 0, 3}},
                       Case{view::PixelLayout::rgba_bytes, {0, 1, 2, 3}}}) {
    std::mt19937 random(11);
    Picture p = random_picture(16, 10, random);
    view::SharpScaler scaler(c.layout);
    std::vector<std::uint32_t> out(48 * 30);
    for (int step = 0; step < 2; ++step) {
      if (step == 1) std::rotate(p.palette.begin(), p.palette.begin() + 1, p.palette.end());
      update(scaler, p, out, 48, 30);
      std::vector<std::uint32_t> source(p.indices.size());
      view::to_pixels(p.indices, p.palette, c.layout, source);
      ASSERT_EQ(out, scaled(source, p.width, p.height, 48, 30)) << "step " << step;
      const view::Rgb8& colour = p.palette[p.indices[17]];  // source (1, 1): out (3..5, 3..5)
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(&out[4 * 48 + 4]);
      EXPECT_EQ(bytes[c.bytes[0]], colour[0]) << "step " << step;
      EXPECT_EQ(bytes[c.bytes[1]], colour[1]) << "step " << step;
      EXPECT_EQ(bytes[c.bytes[2]], colour[2]) << "step " << step;
      EXPECT_EQ(bytes[c.bytes[3]], 0xFF) << "step " << step;
    }
  }
}

TEST(SharpScaler, SizesThatDoNotFitAreRefused) {
  view::SharpScaler scaler;
  const Palette palette{};
  std::vector<std::uint32_t> out(10);
  EXPECT_THROW(scaler.update(std::vector<std::uint8_t>(3), 2, 2, palette, out, 5, 2, 5),
               std::invalid_argument);
  EXPECT_THROW(scaler.update(std::vector<std::uint8_t>(4), 2, 2, palette, out, 5, 3, 5),
               std::invalid_argument);
  EXPECT_THROW(scaler.update(std::vector<std::uint8_t>(4), 2, 2, palette, out, 5, 2, 4),
               std::invalid_argument);
}

}  // namespace
