// The virtual clock tied to a host clock: no drift, a re-anchor past a stall, and the mapping
// both ways.

#include "run/pacer.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t ms = 1'000'000;

TEST(Pacer, FirstMomentAnchorsAndLaterOnesFollowAtTheirVirtualDistance) {
  run::Pacer pacer;
  EXPECT_EQ(pacer.due(5 * ms, 1'000 * ms), 1'000 * ms);
  // Whenever the host asks, a moment is due at the same wall time.
  EXPECT_EQ(pacer.due(19 * ms, 1'001 * ms), 1'014 * ms);
  EXPECT_EQ(pacer.due(19 * ms, 1'013 * ms), 1'014 * ms);
  EXPECT_EQ(pacer.due(60'005 * ms, 1'020 * ms), 61'000 * ms);
  EXPECT_EQ(pacer.reanchors(), 0u);
}

TEST(Pacer, OddRetraceIntervalsAddUpWithoutDrift) {
  // A retrace every 14,268,123 ns for an hour, the host always a little late: the due moments
  // stay where the anchor puts them.
  run::Pacer pacer;
  constexpr std::int64_t frame = 14'268'123;
  pacer.due(0, 0);
  std::int64_t due = 0;
  for (std::int64_t k = 1; k <= 252'000; ++k)
    due = pacer.due(static_cast<std::uint64_t>(k * frame), due + 300'000);
  EXPECT_EQ(due, 252'000 * frame);
}

TEST(Pacer, StallPastTheLimitReanchorsAtThePresent) {
  run::Pacer pacer;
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

TEST(Pacer, NoMomentIsDueBeforeTheFirstAnchorsTheClock) {
  run::Pacer pacer;
  EXPECT_FALSE(pacer.at(5 * ms).has_value());
  pacer.due(5 * ms, 1'000 * ms);
  EXPECT_EQ(pacer.at(19 * ms), 1'014 * ms);
}

TEST(Pacer, VirtualTimeAtAHostTimeIsTheInverseAndFollowsAReanchor) {
  run::Pacer pacer;
  EXPECT_FALSE(pacer.virtual_at(0).has_value());
  pacer.due(14 * ms, 1'000 * ms);
  // What a display or a speaker shows at a host time: before virtual time 0 too, where a
  // sound's sample 0 lies.
  EXPECT_EQ(pacer.virtual_at(1'000 * ms), 14 * ms);
  EXPECT_EQ(pacer.virtual_at(1'250 * ms), 264 * ms);
  EXPECT_EQ(pacer.virtual_at(900 * ms), -86 * ms);
  EXPECT_EQ(pacer.at(0), 986 * ms);
  // A stall: 28 ms of virtual time due at host 1,500 ms, the present.
  EXPECT_EQ(pacer.due(28 * ms, 1'500 * ms), 1'500 * ms);
  EXPECT_EQ(pacer.virtual_at(1'500 * ms), 28 * ms);
  EXPECT_EQ(pacer.at(0), 1'472 * ms);
}

}  // namespace
