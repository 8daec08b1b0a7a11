#pragma once
// Tells, far more cheaply than a screen capture, whether the display can have changed since it
// was last taken: it keeps the raw state that scan-out reads (the four planes, the registers,
// the DAC) and compares the adapter with it. In text mode the picture also moves with the
// display frame (the cursor and blinking), so there it always says yes.

#include <cstdint>
#include <vector>

#include "pc/vga.h"

namespace play {

class DisplayWatch {
 public:
  // True the first time, and whenever the state differs from the one seen the last time it
  // said true.
  bool changed(const pc::Vga& vga);
  // Forget the state seen: the next call says true.
  void reset() { seen_ = false; }

 private:
  bool seen_ = false;
  std::vector<std::uint8_t> planes_;
  std::vector<std::uint8_t> registers_;
  std::vector<std::uint8_t> scratch_;
};

}  // namespace play
