#include "pc/pit_speaker.h"

namespace pc {

std::uint8_t PitSpeaker::in8(std::uint16_t port, Nanoseconds now) {
  if (port != 0x61) return 0;
  constexpr Nanoseconds refresh_period = 15'085;
  const auto refresh = static_cast<std::uint8_t>(((now / refresh_period) & 1) << 4);
  const auto out2 = static_cast<std::uint8_t>(output(now) ? 0x20 : 0);
  return static_cast<std::uint8_t>((port61_ & 0x0F) | refresh | out2);
}

void PitSpeaker::out8(std::uint16_t port, std::uint8_t value, Nanoseconds now) {
  switch (port) {
    case 0x43:
      if ((value >> 6) == 2) {
        const auto access = static_cast<std::uint8_t>((value >> 4) & 3);
        if (access == 0) return;  // counter latch: nothing to latch for
        access_ = access;
        mode_ = static_cast<std::uint8_t>((value >> 1) & 7);
        high_next_ = access_ == 2;
      }
      return;
    case 0x42:
      if (high_next_) {
        reload_ = static_cast<std::uint16_t>((reload_ & 0x00FF) | (value << 8));
        high_next_ = false;
      } else {
        reload_ = static_cast<std::uint16_t>((reload_ & 0xFF00) | value);
        high_next_ = access_ == 3;
        if (access_ == 3) return;  // the count loads with its high byte
      }
      counting_since_ = now;
      return;
    case 0x61: {
      const bool gate_rises = (value & 1) && !(port61_ & 1);
      port61_ = static_cast<std::uint8_t>(value & 0x0F);  // bits 4..7 are status on reads
      if (gate_rises) counting_since_ = now;
      return;
    }
    default:
      return;
  }
}

bool PitSpeaker::output(Nanoseconds now) const {
  if (!(port61_ & 1)) return true;  // a gated-off counter holds its output high
  const std::uint64_t clocks = timing::pit_clocks_at(now) - timing::pit_clocks_at(counting_since_);
  const std::uint64_t period = divisor();
  return clocks % period < (period + 1) / 2;
}

}  // namespace pc
