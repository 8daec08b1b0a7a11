#pragma once
// Counter 2 of the 8254 and the speaker bits of port 61h. Ports:
//   43h  control word; for counter 2 (bits 7-6 = 10): access mode (bits 5-4; 3 = low then high
//        byte) and counting mode (bits 3-1). Words for counters 0 and 1 are ignored: counter 0
//        keeps dividing by 65,536 for the BIOS tick.
//   42h  counter 2 reload value, in the access mode set (0 counts 65,536).
//   61h  bit 0: gate of counter 2; bit 1: speaker data enable; the speaker sounds counter 2's
//        square wave while both are set. Reads also give bit 4 (refresh toggle, every 15 us)
//        and bit 5 (counter 2's output); writes keep bits 0..3 only.

#include <cstdint>

#include "pc/timing.h"

namespace pc {

struct SpeakerState {
  bool sounding = false;           // gate and data enable both set
  std::uint32_t divisor = 65'536;  // counter 2 reload, 1..65,536
  friend constexpr bool operator==(SpeakerState, SpeakerState) = default;
};

class PitSpeaker {
 public:
  std::uint8_t in8(std::uint16_t port, Nanoseconds now);
  void out8(std::uint16_t port, std::uint8_t value, Nanoseconds now);

  SpeakerState state() const { return {(port61_ & 0x03) == 0x03, divisor()}; }
  std::uint8_t port61() const { return port61_; }
  std::uint8_t counter2_mode() const { return mode_; }

 private:
  std::uint32_t divisor() const { return reload_ == 0 ? 65'536u : reload_; }
  bool output(Nanoseconds now) const;

  std::uint16_t reload_ = 0;
  std::uint8_t access_ = 3;  // 1 low byte, 2 high byte, 3 low then high
  std::uint8_t mode_ = 3;
  bool high_next_ = false;
  std::uint8_t port61_ = 0;
  Nanoseconds counting_since_ = 0;
};

}  // namespace pc
