#pragma once
// The keystroke a US keyboard and its BIOS put into the keyboard buffer for a key pressed on
// the host: the key's scan code (set 1, as the keyboard controller hands it to INT 09h) and the
// character the BIOS makes of it with the shift states, as INT 16h AH=00h returns them. Keys are
// taken by their place on the keyboard, not by the host's layout.

#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>

#include "pc/machine.h"

namespace play {

// The modifier states that matter to the BIOS.
struct ShiftStates {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool caps_lock = false;
  bool num_lock = false;
};

ShiftStates shift_states(Uint16 sdl_modifiers);

// Nothing for keys and combinations that give no keystroke to a program reading INT 16h AH=00h
// and AH=01h: the shift keys alone, Caps/Num/Scroll Lock, and combinations that only the
// enhanced-keyboard functions report.
std::optional<pc::Keystroke> bios_keystroke(SDL_Scancode key, ShiftStates states);

}  // namespace play
