#pragma once
// The wall clock a play session keeps to: its present and a sleep until a moment of it, in
// nanoseconds. A session plays on the host's monotonic clock; a test drives one by a clock of
// its own, which the machine's load cannot disturb.

#include <cstdint>

namespace play {

class PlayClock {
 public:
  virtual ~PlayClock() = default;
  virtual std::int64_t now() = 0;
  // Sleeps until `due`; false when a signal cut the sleep short.
  virtual bool sleep_until(std::int64_t due) = 0;
};

// CLOCK_MONOTONIC, slept on with clock_nanosleep to an absolute moment.
class MonotonicClock final : public PlayClock {
 public:
  std::int64_t now() override;
  bool sleep_until(std::int64_t due) override;
};

}  // namespace play
