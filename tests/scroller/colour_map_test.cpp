// The colour commands T c, T i and T g and the colour map they build.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scroller/scroller.h"
#include "scroller_rig.h"

namespace {

using scroller_test::ScrollerRig;

std::uint8_t map_at(const ScrollerRig& rig, std::size_t r, std::size_t x) {
  return rig.image.colour_map()[8 * r + x];
}

TEST(ColourMap, FillSetsEveryEntry) {
  ScrollerRig rig;
  rig.run_commands("[Tc,0]");
  EXPECT_TRUE(std::ranges::all_of(rig.image.colour_map(), [](auto v) { return v == 0; }));
  rig.run_commands("[Tc,511]");
  EXPECT_TRUE(std::ranges::all_of(rig.image.colour_map(), [](auto v) { return v == 255; }));
}

TEST(ColourMap, GradientPatternsFromConsecutiveColours) {
  struct Case {
    std::string command;
    std::size_t r, x;
    std::uint8_t expected;
  };
  for (const Case& c : {
           Case{"[Ti,0,32]", 0, 0, 63},    Case{"[Ti,0,32]", 31, 5, 32},  // 63 at the top
           Case{"[Ti,1,10]", 0, 7, 10},    Case{"[Ti,1,10]", 20, 0, 30},  // rises downward
           Case{"[Ti,2,40]", 9, 0, 40},    Case{"[Ti,2,40]", 9, 7, 47},   // across the cell
           Case{"[Ti,3,40]", 0, 0, 47},    Case{"[Ti,3,40]", 0, 7, 40},
           Case{"[Ti,4,0]", 31, 7, 38},    Case{"[Ti,4,0]", 0, 0, 0},  // bottom right largest
           Case{"[Ti,5,0]", 31, 0, 38},    Case{"[Ti,6,0]", 0, 7, 38},
           Case{"[Ti,7,0]", 0, 0, 38},     Case{"[Ti,7,0]", 31, 7, 0},
           Case{"[Ti,8,100]", 15, 3, 100}, Case{"[Ti,8,100]", 16, 4, 100},  // the centre
           Case{"[Ti,8,100]", 0, 0, 118},  Case{"[Ti,8,100]", 31, 7, 118},  // the corners
           Case{"[Ti,8,100]", 0, 7, 118},  Case{"[Ti,8,100]", 31, 0, 118},
           Case{"[Ti,1,250]", 5, 0, 255},  Case{"[Ti,1,250]", 6, 0, 0},  // modulo 256
       }) {
    ScrollerRig rig;
    rig.run_commands(c.command);
    EXPECT_EQ(map_at(rig, c.r, c.x), c.expected) << c.command << " row " << c.r << " col " << c.x;
  }
}

TEST(ColourMap, IncreasingWritesOneEntryMoreThanThePatternUses) {
  ScrollerRig rig;
  const auto gradient = rig.image.colour_gradient();
  std::ranges::fill(rig.image.palette_scratch(), std::uint8_t{77});
  rig.run_commands("[Ti,0,5]");
  EXPECT_EQ(gradient[31], 36);
  EXPECT_EQ(gradient[32], 37);  // L + 1 entries
  EXPECT_EQ(gradient[33], 77);
  rig.run_commands("[Ti,2,5]");
  EXPECT_EQ(gradient[8], 13);
  EXPECT_EQ(gradient[9], 14);  // left from the command before
}

std::string colour_list(std::size_t n, int first) {
  std::string list;
  for (std::size_t k = 0; k < n; ++k) {
    list += ',';
    list += std::to_string(first + static_cast<int>(k) * 3);
  }
  return list;
}

TEST(ColourMap, GivenColoursFillExactlyThePatternsLength) {
  ScrollerRig rig;
  std::ranges::fill(rig.image.palette_scratch(), std::uint8_t{77});
  rig.script("[Tg,0" + colour_list(32, 1) + "]@[END]");
  rig.image.script_pos() = 0xFFFF;
  EXPECT_EQ(rig.take(1).back(), "char @");
  const auto gradient = rig.image.colour_gradient();
  EXPECT_EQ(gradient[0], 1);
  EXPECT_EQ(gradient[31], 94);
  EXPECT_EQ(gradient[32], 77);       // 32 parameters fill entries 0..31
  EXPECT_EQ(map_at(rig, 0, 0), 94);  // pattern 0: the top row takes entry 31
  EXPECT_EQ(map_at(rig, 31, 0), 1);

  // Pattern 4 reaches value 38 in its bottom right cell, beyond the 38 colours given: that cell
  // keeps the gradient entry an earlier command left there.
  rig.run_commands("[Ti,4,60]");  // entry 38 <- 98
  rig.run_commands("[Tg,4" + colour_list(38, 0) + "]");
  EXPECT_EQ(map_at(rig, 31, 7), 98);
  EXPECT_EQ(map_at(rig, 31, 6), 111);  // entry 37 = 37 x 3
  EXPECT_EQ(map_at(rig, 0, 0), 0);
}

TEST(ColourMap, GivenColoursAreTakenModulo256) {
  ScrollerRig rig;
  rig.run_commands("[Tg,2,256,257,258,259,260,261,262,999]");
  for (std::size_t x = 0; x < 7; ++x) EXPECT_EQ(map_at(rig, 4, x), x) << x;
  EXPECT_EQ(map_at(rig, 4, 7), 999 % 256);
}

TEST(ColourMap, APatternAbove8IsIgnoredWholeWithItsParameters) {
  // Every parameter up to the closing ']' is read and dropped: none of it is shown.
  std::string thirty_two;
  for (int k = 1; k <= 32; ++k) thirty_two += "," + std::to_string(k);
  for (const std::string& command :
       {std::string("[Ti,9,40]"), std::string("[Ti,300,1]"), std::string("[Ti,9]"),
        std::string("[Ti,12,4,5,6]"), std::string("[Tg,9]"), std::string("[Tg,9,1,2]"),
        "[Tg,10" + thirty_two + "]", std::string("[Tg,9,12345,x]")}) {
    ScrollerRig rig;
    std::ranges::fill(rig.image.colour_map(), std::uint8_t{5});
    std::ranges::fill(rig.image.palette_scratch(), std::uint8_t{6});
    rig.script(command + "@[END]");
    rig.image.script_pos() = 0xFFFF;
    EXPECT_EQ(rig.take(2), (std::vector<std::string>{"command " + command, "char @", "char  "}))
        << command;
    EXPECT_TRUE(std::ranges::all_of(rig.image.colour_map(), [](auto v) { return v == 5; }))
        << command;
    EXPECT_TRUE(std::ranges::all_of(rig.image.palette_scratch(), [](auto v) { return v == 6; }))
        << command;
  }
}

TEST(ColourMap, ABrokenPatternTableStaysInsideTheImageAndPaletteScratch) {
  ScrollerRig rig;
  rig.image.gradient_lengths()[0] = 255;
  rig.image.colour_pattern_offsets()[0] = 0xFFF0;  // its 256 bytes wrap to MainArea 0x0000
  const auto main = rig.image.bytes();
  for (std::size_t i = 0; i < 16; ++i) main[0xFFF0 + i] = static_cast<std::uint8_t>(200 + i);
  for (std::size_t i = 0; i < 240; ++i) main[i] = 0;  // the start of ScrollStrip and its head
  rig.run_commands("[Ti,0,0]");                       // PaletteScratch entries 0..255 <- 0..255
  EXPECT_EQ(rig.image.palette_scratch()[255], 255);
  EXPECT_EQ(rig.image.palette_scratch()[256], 0);
  EXPECT_EQ(map_at(rig, 0, 0), 200);
  EXPECT_EQ(map_at(rig, 1, 7), 215);
  EXPECT_EQ(map_at(rig, 2, 0), 0);
}

}  // namespace
