/*
 * Reads and sleeps on one monotonic nanosecond scale, so moments computed from now() can go
 * straight to sleep_until().
 */
#include "play/play_clock.h"

#include <time.h>

#include <cerrno>

namespace play {

std::int64_t MonotonicClock::now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// A past `due` returns at once; any result but EINTR, errors included, gives true. 2,500,000,000
// splits into 2 s and 500,000,000 ns.
bool MonotonicClock::sleep_until(std::int64_t due) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(due / 1'000'000'000);
  t.tv_nsec = static_cast<long>(due % 1'000'000'000);
  return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != EINTR;
}

}  // namespace play
