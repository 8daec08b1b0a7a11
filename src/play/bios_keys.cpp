#include "play/bios_keys.h"

namespace play {

ShiftStates shift_states(Uint16 m) {
  return {(m & KMOD_SHIFT) != 0, (m & KMOD_CTRL) != 0, (m & KMOD_ALT) != 0, (m & KMOD_CAPS) != 0,
          (m & KMOD_NUM) != 0};
}

std::optional<pc::Keystroke> bios_keystroke(SDL_Scancode key, ShiftStates states) {
  return pc::bios_keystroke(static_cast<std::uint16_t>(key), states);
}

}  // namespace play
