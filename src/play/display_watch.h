#pragma once
// Tells, far more cheaply than a screen capture, whether the display can have changed since it
// was last taken. In text mode it keeps the raw state that scan-out reads (the four planes, the
// registers, the DAC) and the blinking's phase, and compares the adapter with them: a text
// screen's capture draws 720 x 400 dots from the glyphs, some hundred times what the
// comparison costs. In graphics mode the capture is a copy of the 64,000 bytes scanned out,
// cheaper than comparing the whole adapter, so there it always says yes and the caller compares
// the pictures.

#include <cstdint>
#include <vector>

#include "pc/vga.h"

namespace play {

class DisplayWatch {
 public:
  // True the first time, and whenever the display at display frame `frame` can differ from
  // what it was the last time it said true.
  bool changed(const pc::Vga& vga, std::uint64_t frame);
  // Forget the state seen: the next call says true.
  void reset() { seen_ = false; }

 private:
  bool seen_ = false;
  std::vector<std::uint8_t> planes_;
  std::vector<std::uint8_t> registers_;
  std::vector<std::uint8_t> scratch_;
};

}  // namespace play
