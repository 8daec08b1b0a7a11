#pragma once
// Tells, without taking the screen, whether the display can show another picture than it did at
// the last look: by the VGA's count of changes (pc::Vga::changes), and in text mode by the phase
// of the cursor's and the characters' blinking, the one thing that changes with no write. A run
// takes the screen, and compares it with the last, only when the watch says so.

#include <cstdint>

#include "pc/vga.h"

namespace run {

class ScreenWatch {
 public:
  // True the first time, and whenever the display at display frame `frame` can differ from
  // what it was the last time it said true.
  bool changed(const pc::Vga& vga, std::uint64_t frame);
  // Forget the state seen: the next call says true.
  void reset() { seen_ = false; }

 private:
  bool seen_ = false;
  std::uint64_t changes_ = 0;
  bool text_ = false;
  unsigned blink_phase_ = 0;
};

}  // namespace run
