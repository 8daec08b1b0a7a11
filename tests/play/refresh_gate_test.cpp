// At most one frame a host refresh, and none held back longer than one.

#include "play/refresh_gate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RefreshGate, RetracesOutrunningTheHostShowOneFrameAPeriod) {
  struct Case {
    int refresh_hz;
    int shown_in_a_second;  // of the 70.086 retraces
  };
  // 0: not known, counted as 60 Hz. A host at 144 Hz shows every retrace.
  for (const Case c : {Case{60, 60}, Case{0, 60}, Case{50, 50}, Case{144, 70}}) {
    play::RefreshGate gate(c.refresh_hz);
    constexpr std::int64_t retrace = 14'268'123;
    const std::int64_t start = 5'000'000'123;  // any phase
    std::vector<std::int64_t> shown;
    for (std::int64_t k = 0; k * retrace < 1'000'000'000; ++k) {
      const std::int64_t now = start + k * retrace;
      if (gate.open(now)) shown.push_back(now);
    }
    EXPECT_NEAR(static_cast<int>(shown.size()), c.shown_in_a_second, 1) << c.refresh_hz;
    for (std::size_t i = 1; i < shown.size(); ++i) {
      // Never two in one period, and never a retrace more between two than needed.
      EXPECT_NE(shown[i] / gate.period_ns(), shown[i - 1] / gate.period_ns()) << c.refresh_hz;
      EXPECT_LE(shown[i] - shown[i - 1], 2 * retrace) << c.refresh_hz;
    }
  }
}

TEST(RefreshGate, AFrameHeldBackGoesInTheNextPeriod) {
  play::RefreshGate gate(60);
  const std::int64_t p = gate.period_ns();
  EXPECT_TRUE(gate.open(10 * p + 1));
  EXPECT_FALSE(gate.open(10 * p + p / 2));
  EXPECT_FALSE(gate.open(11 * p - 1));
  EXPECT_TRUE(gate.open(11 * p));
  EXPECT_TRUE(gate.open(20 * p + 5));  // after a pause, at once
}

TEST(RefreshGate, APeriodIsTakenFromItsFrameToItsEnd) {
  play::RefreshGate gate(60);
  const std::int64_t p = gate.period_ns();
  EXPECT_FALSE(gate.taken(10 * p + 1));  // nothing shown yet
  ASSERT_TRUE(gate.open(10 * p + p / 2));
  EXPECT_TRUE(gate.taken(10 * p));
  EXPECT_TRUE(gate.taken(11 * p - 1));
  EXPECT_FALSE(gate.taken(11 * p));
  EXPECT_FALSE(gate.taken(10 * p - 1));
}

}  // namespace
