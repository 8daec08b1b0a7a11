// The picture wipes: how many retraces each takes, which pixels it has copied after each step,
// the order inside a step, and the screen it leaves at start-up and at exit.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "effects/transitions.h"
#include "effects_rig.h"

namespace {

using effects_test::Rig;
using effects_test::us;

// Whether pixel (x, y) has been copied once n steps are complete.
using Copied = std::function<bool(int n, int x, int y)>;

struct WipeCase {
  std::uint8_t index;
  std::size_t retraces;
  Copied copied;
};

const std::vector<WipeCase>& wipe_cases() {
  static const std::vector<WipeCase> cases{
      {1, 200, [](int n, int, int y) { return y >= 200 - n; }},
      {2, 200, [](int n, int, int y) { return y < n; }},
      {3, 320, [](int n, int x, int) { return x >= 320 - n; }},
      {4, 320, [](int n, int x, int) { return x < n; }},
      {5, 100, [](int n, int, int y) { return y < n || y >= 200 - n; }},
      {6, 100, [](int n, int, int y) { return y >= 100 - n && y < 100 + n; }},
      {7, 160, [](int n, int x, int) { return x < n || x >= 320 - n; }},
      {8, 160, [](int n, int x, int) { return x >= 160 - n && x < 160 + n; }},
  };
  return cases;
}

TEST(Wipes, EachStepTakesOneRetraceAndCopiesItsUnits) {
  for (const WipeCase& c : wipe_cases()) {
    Rig rig;
    rig.fill_picture();
    rig.image.bytes()[0x61A3] = c.index;
    rig.image.bytes()[0x61A4] = c.index;
    const auto steps = static_cast<int>(c.retraces);
    const std::vector<int> samples{1, 2, steps / 2, steps - 1};
    bool wiping = false;
    int retrace = 0;
    rig.watch.transition_hook = [&](const std::string& table, const std::string& phase) {
      wiping = table == "picture" && phase == "begin";
    };
    rig.watch.retrace_hook = [&] {
      if (!wiping || std::ranges::find(samples, ++retrace) == samples.end()) return;
      const std::vector<std::uint8_t> screen = rig.screen();
      int wrong = 0;
      for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
          wrong += (screen[static_cast<std::size_t>(y * 320 + x)] != 0) != c.copied(retrace, x, y);
        }
      }
      EXPECT_EQ(wrong, 0) << "wipe " << int{c.index} << ", retrace " << retrace;
    };
    rig.run_intro(0.0);
    const auto& picture = rig.watch.transition("picture");
    const auto& exit = rig.watch.transition("exit");
    EXPECT_NEAR(static_cast<double>(rig.watch.retraces_during(picture)),
                static_cast<double>(c.retraces), 1.0)
        << "wipe " << int{c.index};
    EXPECT_NEAR(static_cast<double>(rig.watch.retraces_during(exit)),
                static_cast<double>(c.retraces), 1.0)
        << "exit wipe " << int{c.index};
  }
}

TEST(Wipes, CyclingWorkThatOutlastsTheRetraceMakesAStepTwoFrames) {
  const struct {
    std::uint8_t delay;
    std::size_t retraces;
  } cases[] = {{1, 400}, {2, 300}, {4, 250}};
  for (const auto& c : cases) {
    Rig rig;
    rig.image.bytes()[0x61A3] = 2;
    rig.image.bytes()[0x61A4] = 0;
    rig.set_range(0, 64, 127, c.delay, 0);  // 64 entries: about 0.5 ms of port transfers
    rig.run_intro(0.0);
    EXPECT_NEAR(static_cast<double>(rig.watch.retraces_during(rig.watch.transition("picture"))),
                static_cast<double>(c.retraces), 1.0)
        << "delay " << int{c.delay};
  }
}

TEST(Wipes, AtStartUpTheScreenIsThePictureAndAtExitAllColour0) {
  for (std::uint8_t index = 0; index <= 8; ++index) {
    Rig rig;
    rig.fill_picture();
    const std::vector<std::uint8_t> picture = rig.picture();
    rig.image.bytes()[0x61A3] = index;
    rig.image.bytes()[0x61A4] = index;
    std::vector<std::uint8_t> after_start, after_exit;
    rig.watch.transition_hook = [&](const std::string& table, const std::string& phase) {
      if (phase != "end") return;
      if (table == "picture") after_start = rig.screen();
      if (table == "exit") after_exit = rig.screen();
    };
    rig.run_intro(0.0);
    EXPECT_EQ(after_start, picture) << "wipe " << int{index};
    EXPECT_EQ(after_exit, std::vector<std::uint8_t>(64'000, 0)) << "wipe " << int{index};
  }
}

// The pixels of one row or column of the screen, in order, that have been copied.
std::vector<bool> row_copied(const std::vector<std::uint8_t>& screen, int y) {
  std::vector<bool> copied;
  for (int x = 0; x < 320; ++x) copied.push_back(screen[static_cast<std::size_t>(y * 320 + x)]);
  return copied;
}
std::vector<bool> column_copied(const std::vector<std::uint8_t>& screen, int x) {
  std::vector<bool> copied;
  for (int y = 0; y < 200; ++y) copied.push_back(screen[static_cast<std::size_t>(y * 320 + x)]);
  return copied;
}
// How many entries are set, when they are exactly the first ones (-1 otherwise).
int prefix_length(const std::vector<bool>& copied) {
  const auto n = std::ranges::count(copied, true);
  return std::all_of(copied.begin(), copied.begin() + n, [](bool b) { return b; })
             ? static_cast<int>(n)
             : -1;
}

// The screen 30 us into the copy of step 10 (the copy begins as the wait of step 9 returns).
std::vector<std::uint8_t> screen_inside_step_10(std::uint8_t index) {
  Rig rig;
  rig.fill_picture();
  rig.image.bytes()[0x61A3] = index;
  bool wiping = false;
  int retrace = 0;
  std::vector<std::uint8_t> screen;
  rig.watch.transition_hook = [&](const std::string& table, const std::string& phase) {
    wiping = table == "picture" && phase == "begin";
  };
  rig.watch.retrace_hook = [&] {
    if (wiping && ++retrace == 10) rig.machine.set_alarm(rig.machine.now() + 30 * us);
  };
  rig.watch.alarm_hook = [&](pc::Nanoseconds) { screen = rig.screen(); };
  rig.run_intro(0.0);
  return screen;
}

TEST(Wipes, RowsUpCopiesEachRowFromItsRightEnd) {
  const std::vector<std::uint8_t> screen = screen_inside_step_10(1);
  ASSERT_FALSE(screen.empty());
  std::vector<bool> row = row_copied(screen, 189);
  std::reverse(row.begin(), row.end());
  const int copied = prefix_length(row);
  EXPECT_GT(copied, 0);
  EXPECT_LT(copied, 320);
  EXPECT_EQ(prefix_length(row_copied(screen, 190)), 320);
  EXPECT_EQ(prefix_length(row_copied(screen, 188)), 0);
}

TEST(Wipes, RowsDownCopiesEachRowFromItsLeftEnd) {
  const std::vector<std::uint8_t> screen = screen_inside_step_10(2);
  ASSERT_FALSE(screen.empty());
  const int copied = prefix_length(row_copied(screen, 10));
  EXPECT_GT(copied, 0);
  EXPECT_LT(copied, 320);
  EXPECT_EQ(prefix_length(row_copied(screen, 9)), 320);
  EXPECT_EQ(prefix_length(row_copied(screen, 11)), 0);
}

TEST(Wipes, ColumnsGoFromRow0DownAndPairsInterleave) {
  const struct {
    std::uint8_t index;
    int first, second;  // the columns of step 10; second -1 for a single column
  } cases[] = {{3, 309, -1}, {4, 10, -1}, {7, 10, 309}, {8, 149, 170}};
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> screen = screen_inside_step_10(c.index);
    ASSERT_FALSE(screen.empty());
    const int first = prefix_length(column_copied(screen, c.first));
    EXPECT_GT(first, 0) << "wipe " << int{c.index};
    EXPECT_LT(first, 200) << "wipe " << int{c.index};
    if (c.second < 0) continue;
    const int second = prefix_length(column_copied(screen, c.second));
    // For each row the first column's pixel, then the second's.
    EXPECT_TRUE(second == first || second == first - 1)
        << "wipe " << int{c.index} << ": " << first << " and " << second;
  }
}

TEST(Wipes, InstantWipeBlanksTheDisplayForTheCopyOnly) {
  Rig rig;
  rig.fill_picture();
  rig.image.bytes()[0x61A3] = 0;
  rig.set_range(0, 64, 127, 1, 0, 5);
  bool wiping = false;
  std::vector<bool> shown_at_retraces;
  bool shown_before = false, shown_after = false;
  std::uint8_t counter_after = 0;
  rig.watch.transition_hook = [&](const std::string& table, const std::string& phase) {
    if (table != "picture") return;
    wiping = phase == "begin";
    (wiping ? shown_before : shown_after) = rig.machine.vga().screen_enabled();
    counter_after = rig.counter(0);
  };
  rig.watch.retrace_hook = [&] {
    if (wiping) shown_at_retraces.push_back(rig.machine.vga().screen_enabled());
  };
  rig.run_intro(0.0);
  const auto& wipe = rig.watch.transition("picture");
  EXPECT_TRUE(shown_before);
  EXPECT_TRUE(shown_after);
  ASSERT_FALSE(shown_at_retraces.empty());  // the copy outlasts a frame
  EXPECT_EQ(std::ranges::count(shown_at_retraces, true), 0);
  EXPECT_EQ(counter_after, 5);  // no cycle_step
  // 64,000 single bytes to video memory and six port accesses, with no retrace wait: well under
  // the two frames that a wait before and after would add to it.
  const pc::Nanoseconds copy = 64'000 * pc::cost::video_write_byte + 6 * pc::cost::port_io;
  EXPECT_GE(wipe.end.time - wipe.begin.time, copy);
  EXPECT_LT(wipe.end.time - wipe.begin.time, copy + 100 * us);
}

// The screens at `offsets` after the 10th retrace of the start-up wipe `index`: inside the copy
// of its step 10, which begins as the wait that ends step 9 returns.
std::vector<std::vector<std::uint8_t>> screens_inside_step_10(
    std::uint8_t index, const std::vector<pc::Nanoseconds>& offsets) {
  Rig rig;
  rig.fill_picture();
  rig.image.bytes()[0x61A3] = index;
  bool wiping = false;
  int retrace = 0;
  std::vector<std::vector<std::uint8_t>> screens;
  rig.watch.transition_hook = [&](const std::string& table, const std::string& phase) {
    wiping = table == "picture" && phase == "begin";
  };
  rig.watch.retrace_hook = [&] {
    if (!wiping || ++retrace != 10) return;
    for (const pc::Nanoseconds offset : offsets) rig.machine.set_alarm(rig.machine.now() + offset);
  };
  rig.watch.alarm_hook = [&](pc::Nanoseconds) { screens.push_back(rig.screen()); };
  rig.run_intro(0.0);
  return screens;
}

std::vector<pc::Nanoseconds> moments(pc::Nanoseconds from, pc::Nanoseconds to,
                                     pc::Nanoseconds every) {
  std::vector<pc::Nanoseconds> out;
  for (pc::Nanoseconds t = from; t < to; t += every) out.push_back(t);
  return out;
}

TEST(Wipes, APairOfRowsCopiesItsFirstRowWholeBeforeItsSecond) {
  const struct {
    std::uint8_t index;
    int first, second;  // the rows of step 10
  } cases[] = {{5, 10, 189}, {6, 89, 110}};
  for (const auto& c : cases) {
    // Every 10 us across the two 320-byte moves (96 us each).
    const auto screens = screens_inside_step_10(c.index, moments(0, 250 * us, 10 * us));
    ASSERT_EQ(screens.size(), 25u);
    bool first_under_way = false, second_under_way = false;
    for (std::size_t i = 0; i < screens.size(); ++i) {
      const int first = prefix_length(row_copied(screens[i], c.first));
      const int second = prefix_length(row_copied(screens[i], c.second));
      ASSERT_GE(first, 0) << "wipe " << int{c.index} << ", sample " << i;
      ASSERT_GE(second, 0) << "wipe " << int{c.index} << ", sample " << i;
      if (second > 0) {
        EXPECT_EQ(first, 320) << "wipe " << int{c.index} << ", sample " << i;
      }
      first_under_way |= first > 0 && first < 320;
      second_under_way |= second > 0 && second < 320;
    }
    // The samples caught each row part-way.
    EXPECT_TRUE(first_under_way) << "wipe " << int{c.index};
    EXPECT_TRUE(second_under_way) << "wipe " << int{c.index};
  }
}

TEST(Wipes, APairOfColumnsTakesTheFirstColumnsPixelThenTheSecondsRowByRow) {
  const struct {
    std::uint8_t index;
    int first, second;  // the columns of step 10
  } cases[] = {{7, 10, 309}, {8, 149, 170}};
  for (const auto& c : cases) {
    // Every 100 ns over some 4 us: about ten pixels (390 ns each), each caught more than once.
    const auto screens = screens_inside_step_10(c.index, moments(30 * us, 34 * us, 100));
    ASSERT_EQ(screens.size(), 40u);
    std::size_t level = 0, first_ahead = 0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
      const int first = prefix_length(column_copied(screens[i], c.first));
      const int second = prefix_length(column_copied(screens[i], c.second));
      ASSERT_GT(first, 0) << "wipe " << int{c.index} << ", sample " << i;
      ASSERT_LT(first, 200) << "wipe " << int{c.index} << ", sample " << i;
      ASSERT_TRUE(second == first || second == first - 1)
          << "wipe " << int{c.index} << ", sample " << i << ": " << first << " and " << second;
      (second == first ? level : first_ahead) += 1;
    }
    // Between the two pixels of a row as well as between two rows.
    EXPECT_GT(level, 0u) << "wipe " << int{c.index};
    EXPECT_GT(first_ahead, 0u) << "wipe " << int{c.index};
  }
}

// cycle_step runs once a wipe step: range 0, on with delay 127 and its counter set to -128 as
// the wipe begins, counts the steps. It comes back to 0 on the 255th call (127 is reached), so
// after n steps it reads n - 128 for n up to 254 and n - 255 from there.
TEST(Wipes, EachWipeTakesExactlyItsNumberOfSteps) {
  const struct {
    std::uint8_t index;
    int steps;
  } cases[] = {{1, 200}, {2, 200}, {3, 320}, {4, 320}, {5, 100}, {6, 100}, {7, 160}, {8, 160}};
  for (const auto& c : cases) {
    Rig rig;
    rig.fill_picture();
    rig.image.bytes()[0x61A3] = c.index;
    rig.image.bytes()[0x61A4] = c.index;
    rig.set_range(0, 250, 251, 127, 0);
    std::vector<int> counted;
    rig.watch.transition_hook = [&](const std::string& table, const std::string& phase) {
      if (table == "start") return;
      if (phase == "begin") rig.image.bytes()[0x61E6] = 0x80;
      if (phase == "end") counted.push_back(static_cast<std::int8_t>(rig.counter(0)));
    };
    rig.run_intro(0.0);
    const int expected = c.steps <= 254 ? c.steps - 128 : c.steps - 255;
    EXPECT_EQ(counted, (std::vector<int>{expected, expected})) << "wipe " << int{c.index};
  }
}

}  // namespace
