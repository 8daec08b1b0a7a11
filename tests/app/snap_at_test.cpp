// mode13 render --snap-at: the display at exact moments of virtual time, in graphics and text
// mode, blanked or not.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "formats/png.h"
#include "image/intro_image.h"
#include "image/test_card_image.h"
#include "support/mode13_command.h"

namespace {

namespace fs = std::filesystem;

using test_support::CommandResult;
using test_support::mode13;

class SnapAt : public test_support::ScratchFolderTest {
 protected:
  // The test card image with the start and picture transitions given, as a file; without a
  // scroll text the band shows the picture alone.
  fs::path image(std::uint8_t start, std::uint8_t picture, bool scroll_text = true) {
    std::vector<std::uint8_t> bytes = image::make_test_card_image();
    bytes[0x61A2] = start;
    bytes[0x61A3] = picture;
    if (!scroll_text) {
      std::fill(bytes.begin() + 0x8D4A, bytes.begin() + 0x8D4A + 7'000, std::uint8_t{0});
      std::ranges::copy(std::string_view("[END]"), bytes.begin() + 0x8D4A);
    }
    return write("intro.bin", bytes);
  }
};

std::uint8_t at(const view::IndexedImage& png, int x, int y) {
  return png.pixels.at(static_cast<std::size_t>(y * png.width + x));
}

TEST_F(SnapAt, AFontShiftSeenInTheMiddleShowsTheCharactersShifted) {
  // Start transition 2 slides every character right one dot a step; step 2 is loaded just after
  // the fourth tick (0.22 s), step 3 just after the sixth (0.33 s).
  const CommandResult r = mode13("render " + image(2, 0).string() +
                                 " --key-at 0 --snap-at 0,0.25 --out " + dir_.string());
  ASSERT_EQ(r.code, 0) << r.output;
  const view::IndexedImage before = formats::read_indexed_png(dir_ / "at-000000000us.png");
  const view::IndexedImage during = formats::read_indexed_png(dir_ / "at-000250000us.png");
  ASSERT_EQ(before.width, 720);
  ASSERT_EQ(before.height, 400);
  ASSERT_EQ(during.width, 720);
  // The prompt "C:\>" in the cells 0..3 of row 0, light grey on black, cursor in cell 4.
  int lit = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 36; ++x) {
      const int dot = x % 9;
      const std::uint8_t expected = dot >= 2 && dot < 8 ? at(before, x - 2, y) : 0;
      EXPECT_EQ(at(during, x, y), expected) << x << "," << y;
      lit += at(before, x, y) != 0 ? 1 : 0;
    }
  }
  EXPECT_GT(lit, 20);
  EXPECT_EQ(before.palette[7], (view::Rgb8{170, 170, 170}));
}

TEST_F(SnapAt, InGraphicsModeItIsTheIndexedFrameAndBlankedItIsBlack) {
  // The instant wipe blanks the display for its copy, from about 21 ms to 41 ms; at 2 s the main
  // loop shows the picture.
  const CommandResult r = mode13("render " + image(0, 0, false).string() +
                                 " --key-at 3 --snap-at 0.03,2 --out " + dir_.string());
  ASSERT_EQ(r.code, 0) << r.output;
  const view::IndexedImage blank = formats::read_indexed_png(dir_ / "at-000030000us.png");
  EXPECT_EQ(blank.width, 320);
  EXPECT_TRUE(std::ranges::all_of(blank.pixels, [](std::uint8_t p) { return p == 0; }));
  EXPECT_TRUE(std::ranges::all_of(blank.palette, [](const view::Rgb8& c) {
    return c == view::Rgb8{0, 0, 0};
  }));

  const view::IndexedImage shown = formats::read_indexed_png(dir_ / "at-002000000us.png");
  ASSERT_EQ(shown.width, 320);
  ASSERT_EQ(shown.height, 200);
  std::vector<std::uint8_t> bytes = image::make_test_card_image();
  const image::IntroImage view(image::IntroImage::Bytes(bytes.data(), image::image_size), 0);
  EXPECT_TRUE(std::ranges::equal(shown.pixels, view.picture_pixels()));
  EXPECT_EQ(shown.palette[63], (view::Rgb8{255, 255, 255}));
}

TEST_F(SnapAt, AMomentAfterTheRunIsReported) {
  const CommandResult r = mode13("render --key-at 0 --snap-at 0.5,900.25 --out " + dir_.string());
  EXPECT_EQ(r.code, 1);
  // Times as an author writes them: to the microsecond, no trailing zeros.
  EXPECT_TRUE(std::regex_search(
      r.output,
      std::regex("the run ended at [0-9]+(\\.[0-9]{0,5}[1-9])? s; no snapshot at 900.25\n")))
      << r.output;
  EXPECT_TRUE(fs::exists(dir_ / "at-000500000us.png"));
  const CommandResult negative = mode13("render --key-at 0 --snap-at -1 --out " + dir_.string());
  EXPECT_EQ(negative.code, 2) << negative.output;
}

}  // namespace
