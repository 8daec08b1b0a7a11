#pragma once
// The rule that says when each retrace of a real-time run is due: the virtual clock tied to a
// host clock (the wall clock, or an audio device's clock), virtual time v falling due at host
// time anchor_host + (v - anchor_virtual). The first moment anchors the two; after that the
// anchor stays put, so rounding never accumulates into drift. When the host falls more than the
// stall limit behind (the window was dragged, the machine was suspended, the page's thread was
// held up), the clock re-anchors at the present instead of running the missed time in a burst.
// Play and the web page both pace by it; each reads its own host clock, in nanoseconds.

#include <cstdint>
#include <optional>

namespace run {

class Pacer {
 public:
  explicit Pacer(std::int64_t stall_limit_ns = 100'000'000) : stall_limit_(stall_limit_ns) {}

  // The host time in nanoseconds at which virtual time `virtual_ns` is due, `host_now` being
  // the present; re-anchors first when the present is more than the stall limit past it.
  std::int64_t due(std::uint64_t virtual_ns, std::int64_t host_now);

  // The host time at which `virtual_ns` falls due as the clock is anchored now; nullopt before
  // the first moment anchors it.
  std::optional<std::int64_t> at(std::uint64_t virtual_ns) const {
    if (!anchored_) return std::nullopt;
    return anchor_host_ +
           (static_cast<std::int64_t>(virtual_ns) - static_cast<std::int64_t>(anchor_virtual_));
  }

  // The virtual time due at host time `host`, as the clock is anchored now (before the first
  // moment, or negative before virtual time 0); nullopt before the first moment anchors it.
  std::optional<std::int64_t> virtual_at(std::int64_t host) const {
    if (!anchored_) return std::nullopt;
    return static_cast<std::int64_t>(anchor_virtual_) + (host - anchor_host_);
  }

  std::uint64_t reanchors() const { return reanchors_; }

 private:
  std::int64_t stall_limit_;
  bool anchored_ = false;
  std::int64_t anchor_host_ = 0;
  std::uint64_t anchor_virtual_ = 0;
  std::uint64_t reanchors_ = 0;
};

}  // namespace run
