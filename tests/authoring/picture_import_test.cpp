// Pictures: an indexed PNG keeps its indices; a true-colour one is quantised to the entries the
// author left free, its 8-bit components rounded to 6 bits.

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "authoring/authoring_error.h"
#include "authoring/picture_import.h"
#include "fixtures.h"

namespace {

// Four flat colours in vertical stripes.
std::uint32_t stripes(std::uint32_t x, std::uint32_t) {
  constexpr std::uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  return colours[x / 80];
}

TEST(PictureImport, AFewColoursAreKeptExactlyOutsideTheReservedEntries) {
  std::bitset<256> reserved;
  for (std::size_t i = 0; i < 250; ++i) reserved.set(i);  // only 250..255 are free
  const authoring::PictureImport picture = authoring::import_picture(
      fixtures::png(320, 200, false, {}, stripes), "p.png", reserved, 1.0);
  EXPECT_TRUE(picture.quantised);
  std::set<std::uint8_t> used(picture.pixels.begin(), picture.pixels.end());
  EXPECT_EQ(used.size(), 4u);
  for (const std::uint8_t entry : used) EXPECT_GE(entry, 250) << int{entry};
  const auto colour_of = [&](std::size_t x) {
    const std::size_t entry = picture.pixels[x];
    return std::array<int, 3>{picture.palette[3 * entry], picture.palette[3 * entry + 1],
                              picture.palette[3 * entry + 2]};
  };
  EXPECT_EQ(colour_of(0), (std::array<int, 3>{63, 0, 0}));
  EXPECT_EQ(colour_of(100), (std::array<int, 3>{0, 63, 0}));
  EXPECT_EQ(colour_of(170), (std::array<int, 3>{0, 0, 63}));
  EXPECT_EQ(colour_of(319 + 320 * 199), (std::array<int, 3>{63, 63, 63}));
  for (std::size_t i = 0; i < 250 * 3; ++i) EXPECT_EQ(picture.palette[i], 0) << i;
}

TEST(PictureImport, TransparencyDarkensAsOverBlack) {
  const authoring::PictureImport picture = authoring::import_picture(
      fixtures::png_rgba(320, 200,
                         [](std::uint32_t x, std::uint32_t) {
                           return x < 160 ? 0xFFFFFFFFu
                                          : 0xFFFFFF00u;  // white, then fully transparent white
                         }),
      "p.png", {}, 0.0);
  const std::size_t left = picture.pixels[0];
  const std::size_t right = picture.pixels[200];
  EXPECT_EQ(picture.palette[3 * left], 63);
  EXPECT_EQ(picture.palette[3 * right], 0);
}

TEST(PictureImport, ManyColoursUseEveryFreeEntryAndNoOther) {
  std::bitset<256> reserved;
  reserved.set(0);
  for (std::size_t i = 32; i <= 47; ++i) reserved.set(i);
  const authoring::PictureImport picture =
      authoring::import_picture(fixtures::png(320, 200, false, {},
                                              [](std::uint32_t x, std::uint32_t y) {
                                                return (x * 0x030201u + y * 0x010305u) & 0xFFFFFF;
                                              }),
                                "p.png", reserved, 1.0);
  std::set<std::uint8_t> used(picture.pixels.begin(), picture.pixels.end());
  EXPECT_FALSE(used.contains(0));
  for (std::uint8_t i = 32; i <= 47; ++i) EXPECT_FALSE(used.contains(i)) << int{i};
  EXPECT_GT(used.size(), 200u);
  for (const std::uint8_t v : picture.palette) EXPECT_LE(v, 63);
}

TEST(PictureImport, EveryEntryReservedIsAnError) {
  std::bitset<256> all;
  all.set();
  EXPECT_THROW(
      authoring::import_picture(fixtures::png(320, 200, false, {}, stripes), "p.png", all, 1.0),
      authoring::AuthoringError);
  try {
    authoring::import_picture(fixtures::text("GIF89a"), "p.png", {}, 1.0);
    ADD_FAILURE() << "a GIF was taken";
  } catch (const authoring::AuthoringError& e) {
    EXPECT_EQ(std::string(e.what()), "p.png: not a readable PNG: not a PNG file");
  }
}

// With a single entry free libimagequant cannot be asked for one colour (it makes two at
// least): every pixel takes that entry, in the picture's mean colour, and no other entry is set.
TEST(PictureImport, OneFreeEntryTakesEveryPixel) {
  struct Case {
    std::vector<std::pair<std::size_t, std::size_t>> reserve;  // inclusive ranges
    std::uint8_t free;
  };
  const Case cases[] = {{{{1, 255}}, 0}, {{{0, 254}}, 255}, {{{0, 127}, {129, 255}}, 128}};
  // Red and blue halves: the mean is half red, half blue, (128, 0, 128) -> 6-bit 32.
  const auto halves = [](std::uint32_t x, std::uint32_t) {
    return x < 160 ? 0xFF0000u : 0x0000FFu;
  };
  const fixtures::Bytes png = fixtures::png(320, 200, false, {}, halves);
  for (const Case& c : cases) {
    std::bitset<256> reserved;
    for (const auto& [first, last] : c.reserve) {
      for (std::size_t i = first; i <= last; ++i) reserved.set(i);
    }
    ASSERT_EQ(reserved.count(), 255u);
    for (const double dither : {0.0, 1.0}) {
      const authoring::PictureImport picture =
          authoring::import_picture(png, "p.png", reserved, dither);
      EXPECT_TRUE(picture.quantised);
      ASSERT_EQ(picture.pixels.size(), 320u * 200u);
      EXPECT_EQ(std::set<std::uint8_t>(picture.pixels.begin(), picture.pixels.end()),
                std::set<std::uint8_t>{c.free})
          << int{c.free};
      for (std::size_t i = 0; i < 256; ++i) {
        const std::array<int, 3> want =
            i == c.free ? std::array<int, 3>{32, 0, 32} : std::array<int, 3>{0, 0, 0};
        EXPECT_EQ((std::array<int, 3>{picture.palette[3 * i], picture.palette[3 * i + 1],
                                      picture.palette[3 * i + 2]}),
                  want)
            << "entry " << i << ", free " << int{c.free};
      }
    }
  }
}

// Two free entries are the fewest libimagequant quantises to: no pixel takes a third.
TEST(PictureImport, TwoFreeEntriesAreTheOnlyOnesUsed) {
  std::bitset<256> reserved;
  reserved.set();
  reserved.reset(7);
  reserved.reset(200);
  const authoring::PictureImport picture = authoring::import_picture(
      fixtures::png(320, 200, false, {}, stripes), "p.png", reserved, 1.0);
  const std::set<std::uint8_t> used(picture.pixels.begin(), picture.pixels.end());
  EXPECT_EQ(used, (std::set<std::uint8_t>{7, 200}));
  for (std::size_t i = 0; i < 256 * 3; ++i) {
    if (i / 3 != 7 && i / 3 != 200) {
      EXPECT_EQ(picture.palette[i], 0) << i;
    }
  }
}

// A picture of the wrong size is refused from its header: the pixels of a 10,000 x 10,000 file
// (here a few bytes that no decoder could read) are never decoded.
TEST(PictureImport, AHugePictureIsRefusedFromItsHeader) {
  fixtures::Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  fixtures::Bytes header;
  fixtures::put_be32(header, 10'000);
  fixtures::put_be32(header, 10'000);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  fixtures::png_chunk(png, "IHDR", header);
  fixtures::png_chunk(png, "IDAT", {1, 2, 3, 4});
  fixtures::png_chunk(png, "IEND", {});
  try {
    authoring::import_picture(png, "p.png", {}, 1.0);
    ADD_FAILURE() << "a 10000x10000 picture was taken";
  } catch (const authoring::AuthoringError& e) {
    EXPECT_EQ(std::string(e.what()), "p.png: the picture is 10000x10000; it must be 320x200");
  }
}

TEST(PictureImport, ComponentsBecomeSixBitsRoundedAndBack) {
  struct Case {
    std::uint8_t eight;
    std::uint8_t six;
  };
  const Case cases[] = {{0, 0},    {2, 0},    {3, 1},    {4, 1},    {130, 32},
                        {128, 32}, {251, 62}, {252, 62}, {253, 63}, {255, 63}};
  for (const Case& c : cases) EXPECT_EQ(authoring::to_six_bits(c.eight), c.six) << int{c.eight};
  EXPECT_EQ(authoring::to_eight_bits(63), 255);
  EXPECT_EQ(authoring::to_eight_bits(32), 130);
  EXPECT_EQ(authoring::to_eight_bits(1), 4);
  EXPECT_EQ(authoring::to_eight_bits(0), 0);
}

}  // namespace

namespace {

// Entry 0 is what the wipes clear the screen with: a quantised picture's darkest colour goes
// there, wherever the quantiser put it, unless the author reserves entry 0.
TEST(PictureImport, TheDarkestColourIsEntry0UnlessItIsReserved) {
  struct Case {
    const char* what;
    std::array<std::uint32_t, 4> stripes;
    std::size_t darkest;  // the stripe of the darkest colour
  };
  const Case cases[] = {
      {"green, red, dark blue, white", {0x00FF00, 0xFF0000, 0x000040, 0xFFFFFF}, 2},
      {"white, grey, near black, yellow", {0xFFFFFF, 0x808080, 0x101010, 0xFFFF00}, 2},
      {"pure blue is darker than pure red", {0xFF0000, 0xFFFFFF, 0x00FF00, 0x0000FF}, 3},
      {"black first", {0x000000, 0xFF00FF, 0x00FFFF, 0x808000}, 0},
      {"a dark green last", {0xFFC0C0, 0xC0C0FF, 0xC0FFC0, 0x004000}, 3},
  };
  for (const Case& c : cases) {
    const fixtures::Bytes png = fixtures::png(
        320, 200, false, {}, [&](std::uint32_t x, std::uint32_t) { return c.stripes[x / 80]; });
    const authoring::PictureImport picture = authoring::import_picture(png, "p.png", {}, 0.0);
    const std::size_t dark_pixel = 80 * c.darkest;
    EXPECT_EQ(picture.pixels[dark_pixel], 0) << c.what;
    const std::uint32_t rgb = c.stripes[c.darkest];
    EXPECT_EQ((std::array<int, 3>{picture.palette[0], picture.palette[1], picture.palette[2]}),
              (std::array<int, 3>{authoring::to_six_bits(static_cast<std::uint8_t>(rgb >> 16)),
                                  authoring::to_six_bits(static_cast<std::uint8_t>(rgb >> 8)),
                                  authoring::to_six_bits(static_cast<std::uint8_t>(rgb))}))
        << c.what;
    // Reserved, entry 0 keeps out of the picture; the darkest colour goes elsewhere.
    std::bitset<256> reserved;
    reserved.set(0);
    const authoring::PictureImport kept = authoring::import_picture(png, "p.png", reserved, 0.0);
    EXPECT_NE(kept.pixels[dark_pixel], 0) << c.what;
    EXPECT_EQ((std::array<int, 3>{kept.palette[0], kept.palette[1], kept.palette[2]}),
              (std::array<int, 3>{0, 0, 0}))
        << c.what;
  }
}

}  // namespace
