#include "play/wall_pacer.h"

namespace play {

std::int64_t WallPacer::due(std::uint64_t virtual_ns, std::int64_t wall_now) {
  if (!anchored_) {
    anchored_ = true;
    anchor_wall_ = wall_now;
    anchor_virtual_ = virtual_ns;
    return wall_now;
  }
  // The virtual clock only moves forward, so the difference is never negative.
  const std::int64_t at = anchor_wall_ + static_cast<std::int64_t>(virtual_ns - anchor_virtual_);
  if (wall_now - at > stall_limit_) {
    anchor_wall_ = wall_now;
    anchor_virtual_ = virtual_ns;
    ++reanchors_;
    return wall_now;
  }
  return at;
}

}  // namespace play
