// The blocks of a picture a frame lacks: how a changed rectangle maps onto blocks, the
// rectangles handed back (exactly the blocks, clipped, row pairs merged), and the sets that
// decide what is copied and what is converted.

#include "formats/stale_blocks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using formats::PixelRect;
using formats::StaleBlocks;

// Checks StaleBlocks as a set of blocks, each two rows high and of a width that depends on the
// picture's. Rectangles go in through mark, which widens them to whole blocks, and come back
// through rects as merged areas; count gives the blocks themselves. The last test combines two
// sets. A new set holds the whole picture, so a test that marks its own blocks has to call clear
// first.
TEST(StaleBlocks, BlocksAreEvenAtMostSixtyFourARowAndANewSetIsTheWholePicture) {
  struct Case {
    int width, height, block_width;
  };
  // The width is the smallest even number that gives at most 64 blocks a row: 320 / 64 is 5, so 6;
  // 1440 / 64 is 22.5, so 24.
  const Case cases[] = {{16, 16, 2},      {18, 20, 2},      {320, 240, 6},   {640, 480, 10},
                        {1440, 1080, 24}, {1920, 1080, 30}, {8190, 16, 128}, {8192, 8192, 128}};
  for (const Case& c : cases) {
    StaleBlocks stale(c.width, c.height);
    EXPECT_EQ(stale.block_width(), c.block_width) << c.width;
    // Rounded up, since the last block may be cut short: 320 pixels in blocks of 6 make 54, the
    // last only 2 pixels wide.
    EXPECT_LE((c.width + stale.block_width() - 1) / stale.block_width(), 64) << c.width;
    EXPECT_EQ(stale.rects(), (std::vector<PixelRect>{{0, 0, c.width, c.height}})) << c.width;
    stale.clear();
    EXPECT_TRUE(stale.empty());
    EXPECT_TRUE(stale.rects().empty());
    stale.mark_all();
    EXPECT_EQ(stale.rects(), (std::vector<PixelRect>{{0, 0, c.width, c.height}})) << c.width;
  }
}

TEST(StaleBlocks, AMarkBecomesEveryBlockItReachesAndTheRectanglesAreExactlyThose) {
  // 1440 x 1080: blocks 24 pixels wide, rows in pairs.
  struct Case {
    const char* what;
    // Left, top, right, bottom, with the right and bottom edges outside the rectangle; one whose
    // left equals its right is therefore empty.
    std::vector<PixelRect> marks;
    std::vector<PixelRect> rects;
    // Blocks, not rectangles, and a block marked twice counts once. In the case of differing rows
    // the marks reach 2 and 6 blocks and share one, which makes 7.
    std::size_t count;
  };
  const Case cases[] = {
      {"one pixel", {{30, 5, 31, 6}}, {{24, 4, 48, 6}}, 1},
      {"the first pixel", {{0, 0, 1, 1}}, {{0, 0, 24, 2}}, 1},
      {"the last pixel: the last block, clipped",
       {{1439, 1079, 1440, 1080}},
       {{1416, 1078, 1440, 1080}},
       1},
      {"a rectangle partly outside, clipped", {{-5, -5, 3, 3}}, {{0, 0, 24, 4}}, 2},
      {"wholly outside", {{1440, 0, 1500, 10}, {0, -9, 10, 0}}, {}, 0},
      {"empty", {{100, 100, 100, 200}}, {}, 0},
      {"ending on a block's edge", {{24, 0, 72, 2}}, {{24, 0, 72, 2}}, 2},
      {"a band: row pairs with the same blocks merged",
       {{0, 200, 1440, 271}},
       {{0, 200, 1440, 272}},
       36 * 60},
      {"two runs in the same rows",
       {{0, 10, 10, 12}, {1430, 10, 1440, 12}},
       {{0, 10, 24, 12}, {1416, 10, 1440, 12}},
       2},
      {"rows whose blocks differ are apart",
       {{0, 0, 10, 4}, {0, 2, 50, 6}},
       {{0, 0, 24, 2}, {0, 2, 72, 6}},
       7},
      {"marks that meet join", {{0, 0, 24, 2}, {24, 0, 48, 2}}, {{0, 0, 48, 2}}, 2},
  };
  for (const Case& c : cases) {
    StaleBlocks stale(1440, 1080);
    stale.clear();
    for (const PixelRect& m : c.marks) stale.mark(m);
    EXPECT_EQ(stale.rects(), c.rects) << c.what;
    EXPECT_EQ(stale.count(), c.count) << c.what;
    EXPECT_EQ(stale.empty(), c.count == 0) << c.what;
  }
}

TEST(StaleBlocks, BothAndWithoutSplitTheBlocksOfOneSetByAnother) {
  // 320 x 240: blocks 6 pixels wide.
  StaleBlocks frame(320, 240);
  frame.clear();
  frame.mark({0, 0, 60, 20});  // blocks 0-9, rows 0-19
  StaleBlocks last(320, 240);
  last.clear();
  last.mark({30, 10, 120, 30});  // blocks 5-19, rows 10-29
  // The sets share columns 5-9 and rows 10-19, which is 5 blocks by 5 row pairs, or 25.
  EXPECT_EQ((frame & last).rects(), (std::vector<PixelRect>{{30, 10, 60, 20}}));
  EXPECT_EQ(frame.without(last).rects(), (std::vector<PixelRect>{{0, 0, 60, 10}, {0, 10, 30, 20}}));
  EXPECT_EQ(last.without(frame).rects(),
            (std::vector<PixelRect>{{60, 10, 120, 20}, {30, 20, 120, 30}}));
  // The two parts neither overlap nor leave a block out: 25 shared and 75 left over make the
  // frame's 100.
  EXPECT_EQ((frame & last).count() + frame.without(last).count(), frame.count());
  // Neither operand changes.
  EXPECT_EQ(frame.rects(), (std::vector<PixelRect>{{0, 0, 60, 20}}));
  EXPECT_EQ(last.rects(), (std::vector<PixelRect>{{30, 10, 120, 30}}));
}

}  // namespace
