// The scroll strip: when characters enter, how far the strip moves, what the shift leaves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scroller/scroller.h"
#include "scroller_rig.h"

namespace {

using scroller_test::ScrollerRig;

constexpr char block = '\xDB';

// Strip row 13 (a glyph row of the 8x8 font), columns 296..327.
std::string row13(const ScrollerRig& rig) {
  std::string out;
  for (std::size_t x = 296; x < 328; ++x) {
    const std::uint8_t v = rig.image.scroll_strip()[13 * 328 + x];
    out += v == 0 ? '.' : static_cast<char>('0' + v);
  }
  return out;
}

struct StripRig : ScrollerRig {
  explicit StripRig(const std::string& text, std::uint16_t speed = 4) {
    image.scroll_speed() = speed;
    scroller::setup_font(image, machine);
    script(text + "[END]");
  }
  std::vector<std::string> after_each_update(int n) {
    std::vector<std::string> rows;
    for (int i = 0; i < n; ++i) {
      scroller::scroller_update(image, machine);
      rows.push_back(row13(*this));
    }
    return rows;
  }
};

TEST(Strip, AtSpeedFourACharacterEntersEveryOtherFrame) {
  StripRig rig(std::string("[Tc,1]") + block + "[Tc,2]" + block);
  const std::vector<std::string> expected{
      // 296    304     312     320     (strip columns)
      "....................111111111111",  // entered at 320, moved to 316; 324..327 keep theirs
      "................1111111111111111",
      "............11111111222222222222",  // the second enters 8 pixels behind the first
      "........111111112222222222222222",
  };
  EXPECT_EQ(rig.after_each_update(4), expected);
  EXPECT_EQ(rig.image.scrolled_pixels(), 8);
}

TEST(Strip, HowManyFramesACharacterNeedsToEnter) {
  struct Case {
    std::uint16_t speed;
    std::vector<std::string> rows;
  };
  for (const Case& c : {
           Case{2,
                {"......................1111111111", "....................111111111111",
                 "..................11111111111111", "................1111111111111111"}},
           Case{8, {"................1111111111111111"}},
           Case{10, {"................1111111111111111"}},  // above 8 counts as 8
       }) {
    StripRig rig(std::string("[Tc,1]") + block, c.speed);
    EXPECT_EQ(rig.after_each_update(static_cast<int>(c.rows.size())), c.rows) << c.speed;
  }
}

TEST(Strip, ASpeedChangeAppliesFromTheFrameItsCharacterEnters) {
  StripRig rig(std::string("[Tc,1]") + block + "[Ts,2][Tc,2]" + block + block);
  const std::vector<std::string> expected{
      "....................111111111111",
      "................1111111111111111",
      "........111111112222222222222222",  // the T s before it: this frame moves 8
      "11111111222222222222222222222222",
  };
  EXPECT_EQ(rig.after_each_update(4), expected);
}

TEST(Strip, SpeedZeroStopsTheText) {
  StripRig rig(std::string("[Tc,1]") + block, 0);
  rig.image.scrolled_pixels() = 0;
  rig.events.clear();
  const std::vector<std::string> rows = rig.after_each_update(3);
  EXPECT_TRUE(rig.events.empty());
  EXPECT_EQ(rows.back(), std::string(32, '.'));
  EXPECT_EQ(rig.image.scrolled_pixels(), 0);
}

TEST(Strip, SpeedsOffTheListMoveAsTheListedRowMoveWordsSay) {
  // RowMoveWords is read at byte offset speed: 0 at speeds 5 and 6, so the strip never moves
  // and the text stands still; 1, 3 and 7 find a word above a row's length and move the speed,
  // a character entering every 7, 9 and 7 pixels.
  struct Case {
    std::uint16_t speed;
    int spacing;  // 0: the strip never moves
  };
  for (const Case& c : {Case{5, 0}, Case{6, 0}, Case{1, 7}, Case{3, 9}, Case{7, 7}}) {
    StripRig rig(std::string("[Tc,1]") + block + "[Tc,2]" + block + "[Tc,3]" + block, c.speed);
    rig.take(3);  // the third character has entered
    std::string row;
    for (std::size_t x = 0; x < 328; ++x) {
      row += static_cast<char>('0' + rig.image.scroll_strip()[13 * 328 + x]);
    }
    if (c.spacing == 0) {
      EXPECT_EQ(row, std::string(320, '0') + std::string(8, '3')) << c.speed;
      continue;
    }
    const auto first = static_cast<int>(row.find('1'));
    const auto second = static_cast<int>(row.find('2'));
    const auto third = static_cast<int>(row.find('3'));
    EXPECT_EQ(second - first, c.spacing) << c.speed << ": " << row;
    EXPECT_EQ(third - second, c.spacing) << c.speed << ": " << row;
  }
}

TEST(Strip, RowMoveWordsSetsHowMuchOfEachRowMovesAndNeverMoreThanARowHolds) {
  struct Case {
    std::uint16_t row_move_words;
    std::size_t moved;  // bytes of each row that take the bytes 4 columns to their right
  };
  // At speed 4 a row holds 324 bytes to move; 1,000 words is a broken value.
  for (const Case& c : {Case{10, 20}, Case{162, 324}, Case{1'000, 324}}) {
    ScrollerRig rig;
    const auto strip = rig.image.scroll_strip();
    for (std::size_t i = 0; i < strip.size(); ++i) strip[i] = static_cast<std::uint8_t>(i % 251);
    const std::vector<std::uint8_t> before(strip.begin(), strip.end());
    rig.image.scrolled_pixels() = 0;  // no character due
    rig.image.row_move_words() = c.row_move_words;
    scroller::scroller_update(rig.image, rig.machine);
    for (std::size_t r = 0; r < 34; ++r) {
      for (std::size_t x = 0; x < 328; ++x) {
        const std::size_t from = r * 328 + (x < c.moved ? x + 4 : x);
        ASSERT_EQ(strip[r * 328 + x], before[from])
            << c.row_move_words << " words: row " << r << " column " << x;
      }
    }
    EXPECT_EQ(rig.image.scrolled_pixels(), 4) << c.row_move_words << " words";
  }
}

}  // namespace
