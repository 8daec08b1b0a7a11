// The keystrokes host keys put into the BIOS keyboard buffer: scan code and character as the
// IBM PC AT BIOS makes them for a US keyboard.

#include "play/bios_keys.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using play::ShiftStates;

struct KeyCase {
  const char* what;
  SDL_Scancode key;
  ShiftStates states;
  std::optional<std::uint16_t> word;  // scan code << 8 | character
};

constexpr ShiftStates none{};
constexpr ShiftStates shift{.shift = true};
constexpr ShiftStates ctrl{.ctrl = true};
constexpr ShiftStates alt{.alt = true};
constexpr ShiftStates caps{.caps_lock = true};
constexpr ShiftStates caps_shift{.shift = true, .caps_lock = true};
constexpr ShiftStates num{.num_lock = true};
constexpr ShiftStates num_shift{.shift = true, .num_lock = true};

TEST(BiosKeys, KeysGiveTheBiosScanCodeAndCharacter) {
  const KeyCase cases[] = {
      {"a", SDL_SCANCODE_A, none, 0x1E61},
      {"Shift+A", SDL_SCANCODE_A, shift, 0x1E41},
      {"Caps Lock makes a capital", SDL_SCANCODE_A, caps, 0x1E41},
      {"Shift undoes Caps Lock", SDL_SCANCODE_A, caps_shift, 0x1E61},
      {"Caps Lock leaves digits", SDL_SCANCODE_1, caps, 0x0231},
      {"Ctrl+C", SDL_SCANCODE_C, ctrl, 0x2E03},
      {"Alt+X", SDL_SCANCODE_X, alt, 0x2D00},
      {"Escape", SDL_SCANCODE_ESCAPE, none, 0x011B},
      {"Enter", SDL_SCANCODE_RETURN, none, 0x1C0D},
      {"Ctrl+Enter", SDL_SCANCODE_RETURN, ctrl, 0x1C0A},
      {"Space", SDL_SCANCODE_SPACE, none, 0x3920},
      {"Backspace", SDL_SCANCODE_BACKSPACE, none, 0x0E08},
      {"Tab", SDL_SCANCODE_TAB, none, 0x0F09},
      {"Shift+2", SDL_SCANCODE_2, shift, 0x0340},
      {"Ctrl+2 is NUL", SDL_SCANCODE_2, ctrl, 0x0300},
      {"Alt+1", SDL_SCANCODE_1, alt, 0x7800},
      {"Shift+slash", SDL_SCANCODE_SLASH, shift, 0x353F},
      {"backquote", SDL_SCANCODE_GRAVE, none, 0x2960},
      {"F1", SDL_SCANCODE_F1, none, 0x3B00},
      {"Shift+F1", SDL_SCANCODE_F1, shift, 0x5400},
      {"Ctrl+F10", SDL_SCANCODE_F10, ctrl, 0x6700},
      {"Alt+F10", SDL_SCANCODE_F10, alt, 0x7100},
      {"keypad 8 without Num Lock is Up", SDL_SCANCODE_KP_8, none, 0x4800},
      {"keypad 8 with Num Lock", SDL_SCANCODE_KP_8, num, 0x4838},
      {"Shift undoes Num Lock", SDL_SCANCODE_KP_8, num_shift, 0x4800},
      {"Shift gives the digit without Num Lock", SDL_SCANCODE_KP_0, shift, 0x5230},
      {"Num Lock leaves letters", SDL_SCANCODE_A, num, 0x1E61},
      {"grey Up whatever Num Lock says", SDL_SCANCODE_UP, num, 0x4800},
      {"Ctrl+Left", SDL_SCANCODE_LEFT, ctrl, 0x7300},
      {"Delete", SDL_SCANCODE_DELETE, none, 0x5300},
      {"keypad Enter", SDL_SCANCODE_KP_ENTER, none, 0x1C0D},
      {"keypad slash", SDL_SCANCODE_KP_DIVIDE, none, 0x352F},
      {"keypad star", SDL_SCANCODE_KP_MULTIPLY, none, 0x372A},
      // No keystroke at all for a program reading INT 16h AH=00h.
      {"Shift alone", SDL_SCANCODE_LSHIFT, shift, std::nullopt},
      {"Caps Lock alone", SDL_SCANCODE_CAPSLOCK, none, std::nullopt},
      {"Ctrl+1", SDL_SCANCODE_1, ctrl, std::nullopt},
      {"keypad 5 without Num Lock", SDL_SCANCODE_KP_5, none, std::nullopt},
      {"Alt+Escape", SDL_SCANCODE_ESCAPE, alt, std::nullopt},
      {"a key the PC keyboard lacks", SDL_SCANCODE_AUDIOPLAY, none, std::nullopt},
  };
  for (const KeyCase& c : cases) {
    const std::optional<pc::Keystroke> k = play::bios_keystroke(c.key, c.states);
    ASSERT_EQ(k.has_value(), c.word.has_value()) << c.what;
    if (!k) continue;
    EXPECT_EQ(k->scan, *c.word >> 8) << c.what;
    EXPECT_EQ(k->ascii, *c.word & 0xFF) << c.what;
  }
}

TEST(BiosKeys, ShiftStatesComeFromEitherSideOfTheKeyboard) {
  EXPECT_TRUE(play::shift_states(KMOD_RSHIFT).shift);
  EXPECT_TRUE(play::shift_states(KMOD_LCTRL).ctrl);
  EXPECT_TRUE(play::shift_states(KMOD_RALT).alt);
  EXPECT_TRUE(play::shift_states(KMOD_CAPS).caps_lock);
  EXPECT_TRUE(play::shift_states(KMOD_NUM).num_lock);
  const ShiftStates plain = play::shift_states(KMOD_NONE);
  EXPECT_FALSE(plain.shift || plain.ctrl || plain.alt || plain.caps_lock || plain.num_lock);
}

}  // namespace
