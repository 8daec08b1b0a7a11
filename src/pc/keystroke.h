#pragma once
// A keystroke as the BIOS keyboard buffer holds it: scan code and character. Space by default.

#include <cstdint>

namespace pc {

struct Keystroke {
  std::uint8_t scan = 0x39;
  std::uint8_t ascii = 0x20;
};

}  // namespace pc
