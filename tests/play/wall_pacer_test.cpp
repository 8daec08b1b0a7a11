// The virtual clock tied to the wall clock: no drift, and a re-anchor past a stall.

#include "play/wall_pacer.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t ms = 1'000'000;

TEST(WallPacer, FirstMomentAnchorsAndLaterOnesFollowAtTheirVirtualDistance) {
  play::WallPacer pacer;
  EXPECT_EQ(pacer.due(5 * ms, 1'000 * ms), 1'000 * ms);
  // Whenever the host asks, a moment is due at the same wall time.
  EXPECT_EQ(pacer.due(19 * ms, 1'001 * ms), 1'014 * ms);
  EXPECT_EQ(pacer.due(19 * ms, 1'013 * ms), 1'014 * ms);
  EXPECT_EQ(pacer.due(60'005 * ms, 1'020 * ms), 61'000 * ms);
  EXPECT_EQ(pacer.reanchors(), 0u);
}

TEST(WallPacer, OddRetraceIntervalsAddUpWithoutDrift) {
  // A retrace every 14,268,123 ns for an hour, the host always a little late: the due moments
  // stay where the anchor puts them.
  play::WallPacer pacer;
  constexpr std::int64_t frame = 14'268'123;
  pacer.due(0, 0);
  std::int64_t due = 0;
  for (std::int64_t k = 1; k <= 252'000; ++k)
    due = pacer.due(static_cast<std::uint64_t>(k * frame), due + 300'000);
  EXPECT_EQ(due, 252'000 * frame);
}

TEST(WallPacer, StallPastTheLimitReanchorsAtThePresent) {
  play::WallPacer pacer;
  pacer.due(0, 0);
  EXPECT_EQ(pacer.due(10 * ms, 110 * ms), 10 * ms);  // 100 ms late: caught up, no re-anchor
  EXPECT_EQ(pacer.reanchors(), 0u);
  EXPECT_EQ(pacer.due(20 * ms, 121 * ms), 121 * ms);  // 101 ms late: re-anchored
  EXPECT_EQ(pacer.reanchors(), 1u);
  EXPECT_EQ(pacer.due(34 * ms, 122 * ms), 135 * ms);  // and followed from there
  // A moment looked ahead at is due where the anchor puts it, and moves nothing.
  EXPECT_EQ(pacer.at(48 * ms), 149 * ms);
  EXPECT_EQ(pacer.due(48 * ms, 140 * ms), 149 * ms);
  EXPECT_EQ(pacer.reanchors(), 1u);
}

TEST(WallPacer, NoMomentIsDueBeforeTheFirstAnchorsTheClock) {
  play::WallPacer pacer;
  EXPECT_FALSE(pacer.at(5 * ms).has_value());
  pacer.due(5 * ms, 1'000 * ms);
  EXPECT_EQ(pacer.at(19 * ms), 1'014 * ms);
}

}  // namespace
