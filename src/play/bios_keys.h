#pragma once
// The keystroke for a key pressed in the window: SDL names keys by their place on the keyboard
// as USB HID usages, which is how the US keyboard table of the emulated PC names them too.

#include <SDL_keyboard.h>

#include <optional>

#include "pc/machine.h"
#include "pc/us_keyboard.h"

namespace play {

using ShiftStates = pc::ShiftStates;

ShiftStates shift_states(Uint16 sdl_modifiers);

// Nothing for keys and combinations that give no keystroke (see pc::bios_keystroke).
std::optional<pc::Keystroke> bios_keystroke(SDL_Scancode key, ShiftStates states);

}  // namespace play
