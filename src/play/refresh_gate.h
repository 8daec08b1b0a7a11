#pragma once
// At most one frame a host display refresh: the host's refreshes cut its wall clock into
// periods, and a frame goes to the window only in a period that has had none yet. The emulated
// display's 70 Hz outruns a 60 Hz host, whose screen could never show the extra frames; one
// held back goes at the next retrace that falls in a new period, as the newest picture then.

#include <cstdint>

namespace play {

class RefreshGate {
 public:
  // `refresh_hz` is the host display's refresh rate; 0 (not known, as under Xvfb) counts as
  // 60 Hz, the common rate.
  explicit RefreshGate(int refresh_hz)
      : period_ns_(1'000'000'000 / (refresh_hz > 0 ? refresh_hz : 60)) {}

  // True when a frame may be shown at wall time `wall_now` (ns), which it then takes.
  bool open(std::int64_t wall_now) {
    const std::int64_t period = wall_now / period_ns_;
    if (period == last_) return false;
    last_ = period;
    return true;
  }
  // True when wall time `wall` falls in the period that has had its frame.
  bool taken(std::int64_t wall) const { return wall / period_ns_ == last_; }
  std::int64_t period_ns() const { return period_ns_; }

 private:
  std::int64_t period_ns_;
  std::int64_t last_ = -1;
};

}  // namespace play
