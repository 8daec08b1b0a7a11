// The US keyboard's keystrokes by the keys' USB HID usages (page 07h), the numbers the web page
// hands over for KeyboardEvent.code and SDL's scancodes are: scan code and character as the
// IBM PC AT BIOS makes them.

#include "pc/us_keyboard.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(UsKeyboard, UsagesGiveTheBiosKeystroke) {
  const struct {
    const char* what;
    std::uint16_t usage;
    pc::ShiftStates states;
    std::optional<std::uint16_t> word;  // scan code << 8 | character
  } cases[] = {
      {"KeyA", 0x04, {}, 0x1E61},
      {"KeyZ", 0x1D, {}, 0x2C7A},
      {"Digit1", 0x1E, {}, 0x0231},
      {"Digit0", 0x27, {}, 0x0B30},
      {"Enter", 0x28, {}, 0x1C0D},
      {"Escape", 0x29, {}, 0x011B},
      {"Space", 0x2C, {}, 0x3920},
      {"Backquote", 0x35, {.shift = true}, 0x297E},
      {"F1", 0x3A, {}, 0x3B00},
      {"F10 with Alt", 0x43, {.alt = true}, 0x7100},
      {"ArrowUp", 0x52, {}, 0x4800},
      {"NumpadEnter", 0x58, {}, 0x1C0D},
      {"Numpad7 with Num Lock", 0x5F, {.num_lock = true}, 0x4737},
      {"NumpadDecimal", 0x63, {}, 0x5300},
      {"IntlBackslash", 0x64, {}, 0x2B5C},
      {"CapsLock gives none", 0x39, {}, std::nullopt},
      {"F11 gives none", 0x44, {}, std::nullopt},
      {"ShiftLeft gives none", 0xE1, {.shift = true}, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<pc::Keystroke> k = pc::bios_keystroke(c.usage, c.states);
    ASSERT_EQ(k.has_value(), c.word.has_value()) << c.what;
    if (!k) continue;
    EXPECT_EQ(k->scan, *c.word >> 8) << c.what;
    EXPECT_EQ(k->ascii, *c.word & 0xFF) << c.what;
  }
}

}  // namespace
