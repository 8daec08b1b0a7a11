// Palette indices to true-colour pixels.

#include "view/palette_rgb.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

// Converts short index lists through small hand-made palettes and compares every pixel, first as
// 0xFFRRGGBB numbers, then as bytes in memory, and last checks that mismatched sizes throw.
TEST(PaletteRgb, EachIndexTakesItsEntryAsOpaqueArgb) {
  std::array<view::Rgb8, 256> palette{};
  palette[0] = {0, 0, 0};
  palette[1] = {0x12, 0x34, 0x56};
  palette[200] = {255, 0, 128};
  palette[255] = {1, 2, 3};
  const std::vector<std::uint8_t> indices{1, 0, 255, 200, 1};
  std::vector<std::uint32_t> out(indices.size());
  view::to_argb(indices, palette, out);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{0xFF123456, 0xFF000000, 0xFF010203, 0xFFFF0080,
                                             0xFF123456}));
}

TEST(PaletteRgb, ACanvasTakesTheSameColoursAsBytesInItsOrder) {
  std::array<view::Rgb8, 256> palette{};
  palette[7] = {0x12, 0x34, 0x56};
  palette[9] = {255, 0, 128};
  // Index 0 has no colour set above, so its entry is the zeroed one and must come out as 0, 0, 0,
  // FFh: black, yet still opaque.
  const std::vector<std::uint8_t> indices{7, 9, 0};
  std::vector<std::uint32_t> out(indices.size());
  view::to_pixels(indices, palette, view::PixelLayout::rgba_bytes, out);
  std::vector<std::uint8_t> bytes(out.size() * 4);
  // Copied out as bytes because this layout is defined by memory order, which a comparison of
  // uint32_t values would tie to the host's endianness.
  std::memcpy(bytes.data(), out.data(), bytes.size());
  EXPECT_EQ(bytes,
            (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0xFF, 255, 0, 128, 0xFF, 0, 0, 0, 0xFF}));
}

TEST(PaletteRgb, SizesMustAgree) {
  const std::array<view::Rgb8, 256> palette{};
  const std::vector<std::uint8_t> indices(4);
  // One pixel short of the four indices.
  std::vector<std::uint32_t> out(3);
  EXPECT_THROW(view::to_argb(indices, palette, out), std::invalid_argument);
}

}  // namespace
