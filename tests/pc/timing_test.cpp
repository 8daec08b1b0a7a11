// The display and timer schedules against the hardware's numbers: a 25.175 MHz dot clock, 800
// dots a line, 449 lines a frame, retrace on lines 412 and 413, blanking from dot 640 and from
// line 400; the 8254 at 1,193,182 Hz dividing by 65,536 for the BIOS tick. Each edge belongs to
// the first whole nanosecond at or after it (the times below are those exact quotients rounded
// up).

#include "pc/timing.h"

#include <gtest/gtest.h>

namespace {

using namespace pc::timing;
using pc::Nanoseconds;

struct Edge {
  const char* what;
  Nanoseconds at;  // first nanosecond of the new state
  bool (*state)(Nanoseconds);
  bool after;  // the state from `at` on; before it the opposite
};

TEST(Timing, RetraceAndBlankingEdgesFallOnTheirNanosecond) {
  const Edge edges[] = {
      // 412 x 800 / 25.175 MHz = 13,092,353.525 ns
      {"retrace of frame 0 begins", 13'092'354, in_retrace, true},
      {"retrace of frame 0 ends (line 414)", 13'155'909, in_retrace, false},
      {"retrace of frame 1 begins (line 861)", 27'360'477, in_retrace, true},
      {"retrace of frame 70 begins (line 31,842)", 1'011'860'974, in_retrace, true},
      {"horizontal blanking of line 0 (dot 640)", 25'423, in_blanking, true},
      {"line 1 shows again (dot 800)", 31'778, in_blanking, false},
      {"frame 1 shows again (line 449)", 14'268'124, in_blanking, false},
  };
  for (const Edge& e : edges) {
    EXPECT_EQ(e.state(e.at), e.after) << e.what;
    EXPECT_EQ(e.state(e.at - 1), !e.after) << e.what;
  }
  // Line 400, the first below the picture, is blanked from its first dot on.
  EXPECT_TRUE(in_blanking(12'711'023));
  EXPECT_FALSE(in_blanking(12'711'023 - 31'778 + 100));  // dot 3 of line 399
}

TEST(Timing, ScheduledTimesAreTheEdges) {
  EXPECT_EQ(retrace_start(0), 13'092'354u);
  EXPECT_EQ(retrace_end(0), 13'155'909u);
  EXPECT_EQ(retrace_start(1), 27'360'477u);
  EXPECT_EQ(retrace_start(70), 1'011'860'974u);
  EXPECT_EQ(frame_start(1), 14'268'124u);
  EXPECT_EQ(line_start(1), 31'778u);
  EXPECT_EQ(frame_at(14'268'123), 0u);
  EXPECT_EQ(frame_at(14'268'124), 1u);
  EXPECT_EQ(next_retrace_frame(0), 0u);
  EXPECT_EQ(next_retrace_frame(13'092'353), 0u);
  EXPECT_EQ(next_retrace_frame(13'092'354), 1u);  // the one that begins after t
}

TEST(Timing, TicksFallDueWhenCounter0EndsItsPeriod) {
  // 65,536 / 1,193,182 Hz = 54,925,401.6 ns.
  EXPECT_EQ(tick_due(1), 54'925'402u);
  EXPECT_EQ(tick_due(2), 109'850'803u);
  EXPECT_EQ(tick_due(18), 988'657'221u);
  EXPECT_EQ(tick_due(1'573'040), 86'399'853'031'642u);  // 24 hours of ticks
  EXPECT_EQ(pit_clocks_at(54'925'401), 65'535u);
  EXPECT_EQ(pit_clocks_at(54'925'402), 65'536u);
  EXPECT_EQ(pit_clocks_at(1'000'000'000), 1'193'182u);
}

}  // namespace
