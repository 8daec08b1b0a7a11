#pragma once
// The register values and DAC palettes that the video BIOS programs for the two modes the
// adapter supports (IBM VGA BIOS parameter table values).

#include <array>
#include <cstdint>

#include "pc/dac.h"

namespace pc {

struct VgaModeRegisters {
  std::uint8_t misc;
  std::array<std::uint8_t, 5> sequencer;   // SR00..SR04
  std::array<std::uint8_t, 25> crtc;       // CR00..CR18
  std::array<std::uint8_t, 9> graphics;    // GR00..GR08
  std::array<std::uint8_t, 21> attribute;  // AR00..AR14
};

extern const VgaModeRegisters mode_03h_registers;
extern const VgaModeRegisters mode_13h_registers;

// Mode 13h: the 16 EGA colours, 16 greys, nine blocks of 24 hues, 8 blacks.
extern const std::array<Rgb6, 256> default_256_colour_palette;
// Mode 03h: the 64 EGA colours in entries 0..63. Entries 64..255 keep the values of the
// 256-colour palette, as a BIOS leaves them after a mode 13h set, so the whole DAC is defined.
extern const std::array<Rgb6, 256> text_mode_palette;

}  // namespace pc
