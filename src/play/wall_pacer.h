#pragma once
// Ties the virtual clock to a monotonic wall clock: virtual time v is due at wall time
// anchor_wall + (v - anchor_virtual). The first moment anchors the two; after that the anchor
// stays put, so rounding never accumulates into drift. When the host falls more than the stall
// limit behind (the window was dragged, the machine was suspended), the clock re-anchors at
// the present instead of running the missed time in a burst.

#include <cstdint>
#include <optional>

namespace play {

class WallPacer {
 public:
  explicit WallPacer(std::int64_t stall_limit_ns = 100'000'000) : stall_limit_(stall_limit_ns) {}

  // The wall time in nanoseconds at which virtual time `virtual_ns` is due, `wall_now` being
  // the present; re-anchors first when the present is more than the stall limit past it.
  std::int64_t due(std::uint64_t virtual_ns, std::int64_t wall_now);

  // The wall time at which `virtual_ns` falls due as the clock is anchored now; nullopt before
  // the first moment anchors it.
  std::optional<std::int64_t> at(std::uint64_t virtual_ns) const {
    if (!anchored_) return std::nullopt;
    return anchor_wall_ + static_cast<std::int64_t>(virtual_ns - anchor_virtual_);
  }

  std::uint64_t reanchors() const { return reanchors_; }

 private:
  std::int64_t stall_limit_;
  bool anchored_ = false;
  std::int64_t anchor_wall_ = 0;
  std::uint64_t anchor_virtual_ = 0;
  std::uint64_t reanchors_ = 0;
};

}  // namespace play
