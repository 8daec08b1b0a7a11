#include "run/pacer.h"

namespace run {

std::int64_t Pacer::due(std::uint64_t virtual_ns, std::int64_t host_now) {
  if (!anchored_) {
    anchored_ = true;
    anchor_host_ = host_now;
    anchor_virtual_ = virtual_ns;
    return host_now;
  }
  // The virtual clock only moves forward, so the difference is never negative.
  const std::int64_t at = anchor_host_ + static_cast<std::int64_t>(virtual_ns - anchor_virtual_);
  if (host_now - at > stall_limit_) {
    anchor_host_ = host_now;
    anchor_virtual_ = virtual_ns;
    ++reanchors_;
    return host_now;
  }
  return at;
}

}  // namespace run
