// Saves close together make one rebuild, on a clock of the test's own.

#include "files/save_debounce.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Plays each list of saves to a SaveDebounce on a simulated clock that steps 10 ms at a time to
// 3000 ms, and notes when take_due says yes. Times are in nanoseconds, a million to the
// millisecond.
constexpr std::int64_t ms = 1'000'000;

TEST(SaveDebounce, SavesWithinTheQuietTimeMakeOneRebuild) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> saves;
    std::vector<std::int64_t> rebuilds;  // when take_due first says yes after each save burst
  };
  const std::vector<Case> cases = {
      {"one save", {0}, {100 * ms}},
      {"three saves 40 ms apart", {0, 40 * ms, 80 * ms}, {180 * ms}},
      {"two saves 150 ms apart", {0, 150 * ms}, {100 * ms, 250 * ms}},
      {"saves every 50 ms for two seconds: at most a second goes by unbuilt",
       [] {
         std::vector<std::int64_t> saves;
         for (std::int64_t t = 0; t <= 2000 * ms; t += 50 * ms) saves.push_back(t);
         // The save at 1000 ms is passed in before take_due is asked, so the first rebuild covers
         // it. The next wait starts with the save at 1050 ms and reaches its one-second limit at
         // 2050 ms, before the 100 ms of quiet after the last save would end at 2100 ms.
         return saves;
       }(),
       {1000 * ms, 2050 * ms}},
  };
  for (const Case& c : cases) {
    files::SaveDebounce debounce;
    std::vector<std::int64_t> rebuilds;
    std::size_t next = 0;
    for (std::int64_t now = 0; now <= 3000 * ms; now += 10 * ms) {
      while (next < c.saves.size() && c.saves[next] <= now) debounce.changed(c.saves[next++]);
      if (debounce.take_due(now)) rebuilds.push_back(now);
    }
    EXPECT_EQ(rebuilds, c.rebuilds) << c.what;
    EXPECT_FALSE(debounce.due_at().has_value()) << c.what;
  }
}

}  // namespace
