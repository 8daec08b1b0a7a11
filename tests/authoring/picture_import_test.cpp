// Pictures: an indexed PNG keeps its indices; a true-colour one is quantised to the entries the
// author left free, its 8-bit components rounded to 6 bits.

#include <gtest/gtest.h>

#include <set>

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
