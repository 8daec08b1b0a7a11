// The bounce: one row a frame between the bounds, two frames at each end.

#include <gtest/gtest.h>

#include <vector>

#include "scroller/scroller.h"
#include "scroller_rig.h"

namespace {

using scroller_test::ScrollerRig;

std::vector<int> band_rows(ScrollerRig& rig, std::size_t steps) {
  std::vector<int> rows;
  for (std::size_t i = 0; i < steps; ++i) {
    scroller::bounce_step(rig.image, rig.machine);
    rows.push_back(rig.image.band_y());
  }
  return rows;
}

TEST(Bounce, WithTheStartBoundsTheBandRunsFrom1To164) {
  ScrollerRig rig;
  rig.image.bounce_mode() = 0;  // T w with 0
  std::vector<int> expected;
  for (int y = 81; y <= 164; ++y) expected.push_back(y);
  for (int y = 164; y >= 1; --y) expected.push_back(y);
  for (int y = 1; y <= 10; ++y) expected.push_back(y);
  EXPECT_EQ(band_rows(rig, expected.size()), expected);
}

TEST(Bounce, ModesAndBounds) {
  struct Case {
    std::uint8_t mode;
    int band_y, y_min, y_max;
    std::vector<int> rows;
    std::uint8_t mode_after;
  };
  for (const Case& c : {
           Case{4, 80, 0, 165, {80, 80, 80}, 4},      // stopped
           Case{7, 80, 0, 165, {79, 78, 77}, 7},      // any other value moves up
           Case{0, 100, 0, 50, {100, 99, 98}, 1},     // below its bounds: turns at once
           Case{1, 10, 40, 165, {10, 11, 12}, 0},     // above them
           Case{0, 11, 10, 12, {11, 11, 11, 11}, 0},  // too narrow: stands, flips
           Case{0, 11, 10, 13, {12, 12, 11, 11, 12}, 0},
           Case{1, 0, 0, 165, {65535, 65534}, 1},  // 16-bit: 0 - 1 is 65535
           // Bounds and rows above a byte are compared whole, not by their low bytes.
           Case{0, 297, 0, 300, {298, 299, 299, 298}, 1},
           Case{1, 263, 260, 300, {262, 261, 261, 262}, 0},
           Case{0, 0x1F0, 0, 0x200, {0x1F1, 0x1F2, 0x1F3}, 0},      // F1h would pass 00h
           Case{1, 0x210, 0x1F0, 0x300, {0x20F, 0x20E, 0x20D}, 1},  // 0Fh would be below F0h
           Case{0, 10, 0, 0x105, {11, 12, 13}, 0},  // y_max 261: 5 would turn it at once
       }) {
    ScrollerRig rig;
    rig.image.bounce_mode() = c.mode;
    rig.image.band_y() = static_cast<std::uint16_t>(c.band_y);
    rig.image.y_min() = static_cast<std::uint16_t>(c.y_min);
    rig.image.y_max() = static_cast<std::uint16_t>(c.y_max);
    EXPECT_EQ(band_rows(rig, c.rows.size()), c.rows) << int{c.mode} << " at " << c.band_y;
    EXPECT_EQ(rig.image.bounce_mode(), c.mode_after) << int{c.mode} << " at " << c.band_y;
  }
}

}  // namespace
