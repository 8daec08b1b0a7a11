#include "play/bios_keys.h"

#include <array>

namespace play {
namespace {

// A keystroke as the BIOS stores it, scan code in the high byte, character in the low byte;
// 0 for none.
using Word = std::uint16_t;

struct KeyRow {
  SDL_Scancode key;
  Word normal, shift, ctrl, alt;
};

enum class Kind : std::uint8_t { plain, letter, keypad };

struct KeyEntry {
  KeyRow row;
  Kind kind;
};

// The BIOS keystrokes of the US keyboard (IBM PC AT BIOS keyboard tables), for INT 16h AH=00h.
// Keypad rows give the navigation keystroke in `normal` and the digit in `shift`: Num Lock
// swaps them, Shift swaps them back.
constexpr std::array<KeyEntry, 90> key_table{{
    {{SDL_SCANCODE_ESCAPE, 0x011B, 0x011B, 0x011B, 0}, Kind::plain},
    {{SDL_SCANCODE_1, 0x0231, 0x0221, 0, 0x7800}, Kind::plain},
    {{SDL_SCANCODE_2, 0x0332, 0x0340, 0x0300, 0x7900}, Kind::plain},
    {{SDL_SCANCODE_3, 0x0433, 0x0423, 0, 0x7A00}, Kind::plain},
    {{SDL_SCANCODE_4, 0x0534, 0x0524, 0, 0x7B00}, Kind::plain},
    {{SDL_SCANCODE_5, 0x0635, 0x0625, 0, 0x7C00}, Kind::plain},
    {{SDL_SCANCODE_6, 0x0736, 0x075E, 0x071E, 0x7D00}, Kind::plain},
    {{SDL_SCANCODE_7, 0x0837, 0x0826, 0, 0x7E00}, Kind::plain},
    {{SDL_SCANCODE_8, 0x0938, 0x092A, 0, 0x7F00}, Kind::plain},
    {{SDL_SCANCODE_9, 0x0A39, 0x0A28, 0, 0x8000}, Kind::plain},
    {{SDL_SCANCODE_0, 0x0B30, 0x0B29, 0, 0x8100}, Kind::plain},
    {{SDL_SCANCODE_MINUS, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200}, Kind::plain},
    {{SDL_SCANCODE_EQUALS, 0x0D3D, 0x0D2B, 0, 0x8300}, Kind::plain},
    {{SDL_SCANCODE_BACKSPACE, 0x0E08, 0x0E08, 0x0E7F, 0}, Kind::plain},
    {{SDL_SCANCODE_TAB, 0x0F09, 0x0F00, 0, 0}, Kind::plain},
    {{SDL_SCANCODE_Q, 0x1071, 0x1051, 0x1011, 0x1000}, Kind::letter},
    {{SDL_SCANCODE_W, 0x1177, 0x1157, 0x1117, 0x1100}, Kind::letter},
    {{SDL_SCANCODE_E, 0x1265, 0x1245, 0x1205, 0x1200}, Kind::letter},
    {{SDL_SCANCODE_R, 0x1372, 0x1352, 0x1312, 0x1300}, Kind::letter},
    {{SDL_SCANCODE_T, 0x1474, 0x1454, 0x1414, 0x1400}, Kind::letter},
    {{SDL_SCANCODE_Y, 0x1579, 0x1559, 0x1519, 0x1500}, Kind::letter},
    {{SDL_SCANCODE_U, 0x1675, 0x1655, 0x1615, 0x1600}, Kind::letter},
    {{SDL_SCANCODE_I, 0x1769, 0x1749, 0x1709, 0x1700}, Kind::letter},
    {{SDL_SCANCODE_O, 0x186F, 0x184F, 0x180F, 0x1800}, Kind::letter},
    {{SDL_SCANCODE_P, 0x1970, 0x1950, 0x1910, 0x1900}, Kind::letter},
    {{SDL_SCANCODE_LEFTBRACKET, 0x1A5B, 0x1A7B, 0x1A1B, 0}, Kind::plain},
    {{SDL_SCANCODE_RIGHTBRACKET, 0x1B5D, 0x1B7D, 0x1B1D, 0}, Kind::plain},
    {{SDL_SCANCODE_RETURN, 0x1C0D, 0x1C0D, 0x1C0A, 0}, Kind::plain},
    {{SDL_SCANCODE_A, 0x1E61, 0x1E41, 0x1E01, 0x1E00}, Kind::letter},
    {{SDL_SCANCODE_S, 0x1F73, 0x1F53, 0x1F13, 0x1F00}, Kind::letter},
    {{SDL_SCANCODE_D, 0x2064, 0x2044, 0x2004, 0x2000}, Kind::letter},
    {{SDL_SCANCODE_F, 0x2166, 0x2146, 0x2106, 0x2100}, Kind::letter},
    {{SDL_SCANCODE_G, 0x2267, 0x2247, 0x2207, 0x2200}, Kind::letter},
    {{SDL_SCANCODE_H, 0x2368, 0x2348, 0x2308, 0x2300}, Kind::letter},
    {{SDL_SCANCODE_J, 0x246A, 0x244A, 0x240A, 0x2400}, Kind::letter},
    {{SDL_SCANCODE_K, 0x256B, 0x254B, 0x250B, 0x2500}, Kind::letter},
    {{SDL_SCANCODE_L, 0x266C, 0x264C, 0x260C, 0x2600}, Kind::letter},
    {{SDL_SCANCODE_SEMICOLON, 0x273B, 0x273A, 0, 0}, Kind::plain},
    {{SDL_SCANCODE_APOSTROPHE, 0x2827, 0x2822, 0, 0}, Kind::plain},
    {{SDL_SCANCODE_GRAVE, 0x2960, 0x297E, 0, 0}, Kind::plain},
    {{SDL_SCANCODE_BACKSLASH, 0x2B5C, 0x2B7C, 0x2B1C, 0}, Kind::plain},
    {{SDL_SCANCODE_NONUSHASH, 0x2B5C, 0x2B7C, 0x2B1C, 0}, Kind::plain},
    {{SDL_SCANCODE_Z, 0x2C7A, 0x2C5A, 0x2C1A, 0x2C00}, Kind::letter},
    {{SDL_SCANCODE_X, 0x2D78, 0x2D58, 0x2D18, 0x2D00}, Kind::letter},
    {{SDL_SCANCODE_C, 0x2E63, 0x2E43, 0x2E03, 0x2E00}, Kind::letter},
    {{SDL_SCANCODE_V, 0x2F76, 0x2F56, 0x2F16, 0x2F00}, Kind::letter},
    {{SDL_SCANCODE_B, 0x3062, 0x3042, 0x3002, 0x3000}, Kind::letter},
    {{SDL_SCANCODE_N, 0x316E, 0x314E, 0x310E, 0x3100}, Kind::letter},
    {{SDL_SCANCODE_M, 0x326D, 0x324D, 0x320D, 0x3200}, Kind::letter},
    {{SDL_SCANCODE_COMMA, 0x332C, 0x333C, 0, 0}, Kind::plain},
    {{SDL_SCANCODE_PERIOD, 0x342E, 0x343E, 0, 0}, Kind::plain},
    {{SDL_SCANCODE_SLASH, 0x352F, 0x353F, 0, 0}, Kind::plain},
    {{SDL_SCANCODE_SPACE, 0x3920, 0x3920, 0x3920, 0x3920}, Kind::plain},
    {{SDL_SCANCODE_F1, 0x3B00, 0x5400, 0x5E00, 0x6800}, Kind::plain},
    {{SDL_SCANCODE_F2, 0x3C00, 0x5500, 0x5F00, 0x6900}, Kind::plain},
    {{SDL_SCANCODE_F3, 0x3D00, 0x5600, 0x6000, 0x6A00}, Kind::plain},
    {{SDL_SCANCODE_F4, 0x3E00, 0x5700, 0x6100, 0x6B00}, Kind::plain},
    {{SDL_SCANCODE_F5, 0x3F00, 0x5800, 0x6200, 0x6C00}, Kind::plain},
    {{SDL_SCANCODE_F6, 0x4000, 0x5900, 0x6300, 0x6D00}, Kind::plain},
    {{SDL_SCANCODE_F7, 0x4100, 0x5A00, 0x6400, 0x6E00}, Kind::plain},
    {{SDL_SCANCODE_F8, 0x4200, 0x5B00, 0x6500, 0x6F00}, Kind::plain},
    {{SDL_SCANCODE_F9, 0x4300, 0x5C00, 0x6600, 0x7000}, Kind::plain},
    {{SDL_SCANCODE_F10, 0x4400, 0x5D00, 0x6700, 0x7100}, Kind::plain},
    {{SDL_SCANCODE_KP_MULTIPLY, 0x372A, 0x372A, 0, 0}, Kind::plain},
    {{SDL_SCANCODE_KP_MINUS, 0x4A2D, 0x4A2D, 0, 0}, Kind::plain},
    {{SDL_SCANCODE_KP_PLUS, 0x4E2B, 0x4E2B, 0, 0}, Kind::plain},
    {{SDL_SCANCODE_KP_DIVIDE, 0x352F, 0x352F, 0, 0}, Kind::plain},
    {{SDL_SCANCODE_KP_ENTER, 0x1C0D, 0x1C0D, 0x1C0A, 0}, Kind::plain},
    {{SDL_SCANCODE_KP_7, 0x4700, 0x4737, 0x7700, 0}, Kind::keypad},
    {{SDL_SCANCODE_KP_8, 0x4800, 0x4838, 0, 0}, Kind::keypad},
    {{SDL_SCANCODE_KP_9, 0x4900, 0x4939, 0x8400, 0}, Kind::keypad},
    {{SDL_SCANCODE_KP_4, 0x4B00, 0x4B34, 0x7300, 0}, Kind::keypad},
    {{SDL_SCANCODE_KP_5, 0, 0x4C35, 0, 0}, Kind::keypad},
    {{SDL_SCANCODE_KP_6, 0x4D00, 0x4D36, 0x7400, 0}, Kind::keypad},
    {{SDL_SCANCODE_KP_1, 0x4F00, 0x4F31, 0x7500, 0}, Kind::keypad},
    {{SDL_SCANCODE_KP_2, 0x5000, 0x5032, 0, 0}, Kind::keypad},
    {{SDL_SCANCODE_KP_3, 0x5100, 0x5133, 0x7600, 0}, Kind::keypad},
    {{SDL_SCANCODE_KP_0, 0x5200, 0x5230, 0, 0}, Kind::keypad},
    {{SDL_SCANCODE_KP_PERIOD, 0x5300, 0x532E, 0, 0}, Kind::keypad},
    // The grey cursor keys give the keypad's navigation keystrokes whatever Num Lock says.
    {{SDL_SCANCODE_HOME, 0x4700, 0x4700, 0x7700, 0}, Kind::plain},
    {{SDL_SCANCODE_UP, 0x4800, 0x4800, 0, 0}, Kind::plain},
    {{SDL_SCANCODE_PAGEUP, 0x4900, 0x4900, 0x8400, 0}, Kind::plain},
    {{SDL_SCANCODE_LEFT, 0x4B00, 0x4B00, 0x7300, 0}, Kind::plain},
    {{SDL_SCANCODE_RIGHT, 0x4D00, 0x4D00, 0x7400, 0}, Kind::plain},
    {{SDL_SCANCODE_END, 0x4F00, 0x4F00, 0x7500, 0}, Kind::plain},
    {{SDL_SCANCODE_DOWN, 0x5000, 0x5000, 0, 0}, Kind::plain},
    {{SDL_SCANCODE_PAGEDOWN, 0x5100, 0x5100, 0x7600, 0}, Kind::plain},
    {{SDL_SCANCODE_INSERT, 0x5200, 0x5200, 0, 0}, Kind::plain},
    {{SDL_SCANCODE_DELETE, 0x5300, 0x5300, 0, 0}, Kind::plain},
    {{SDL_SCANCODE_NONUSBACKSLASH, 0x2B5C, 0x2B7C, 0x2B1C, 0}, Kind::plain},
}};

const KeyEntry* find(SDL_Scancode key) {
  for (const KeyEntry& e : key_table) {
    if (e.row.key == key) return &e;
  }
  return nullptr;
}

}  // namespace

ShiftStates shift_states(Uint16 m) {
  return {(m & KMOD_SHIFT) != 0, (m & KMOD_CTRL) != 0, (m & KMOD_ALT) != 0, (m & KMOD_CAPS) != 0,
          (m & KMOD_NUM) != 0};
}

std::optional<pc::Keystroke> bios_keystroke(SDL_Scancode key, ShiftStates s) {
  const KeyEntry* entry = find(key);
  if (entry == nullptr) return std::nullopt;
  const KeyRow& row = entry->row;
  Word word = 0;
  if (s.alt) {
    word = row.alt;
  } else if (s.ctrl) {
    word = row.ctrl;
  } else {
    bool shifted = s.shift;
    if (entry->kind == Kind::letter && s.caps_lock) shifted = !shifted;
    if (entry->kind == Kind::keypad && s.num_lock) shifted = !shifted;
    word = shifted ? row.shift : row.normal;
  }
  if (word == 0) return std::nullopt;
  return pc::Keystroke{static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
}

}  // namespace play
