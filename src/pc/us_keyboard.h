#pragma once
// The keystroke a US keyboard and its BIOS put into the keyboard buffer for a key: the key's
// scan code (set 1, as the keyboard controller hands it to INT 09h) and the character the BIOS
// makes of it with the shift states, as INT 16h AH=00h returns them. Keys are named by their
// place on the keyboard, as USB HID usages (page 07h), which is how every host front end
// already names them (SDL's scancodes, the browser's KeyboardEvent.code), not by a layout.

#include <cstdint>
#include <optional>

#include "pc/keystroke.h"

namespace pc {

// The keys that give a keystroke, by their USB HID usage.
enum class KeyUsage : std::uint16_t {
  a = 0x04,
  b = 0x05,
  c = 0x06,
  d = 0x07,
  e = 0x08,
  f = 0x09,
  g = 0x0A,
  h = 0x0B,
  i = 0x0C,
  j = 0x0D,
  k = 0x0E,
  l = 0x0F,
  m = 0x10,
  n = 0x11,
  o = 0x12,
  p = 0x13,
  q = 0x14,
  r = 0x15,
  s = 0x16,
  t = 0x17,
  u = 0x18,
  v = 0x19,
  w = 0x1A,
  x = 0x1B,
  y = 0x1C,
  z = 0x1D,
  digit_1 = 0x1E,
  digit_2 = 0x1F,
  digit_3 = 0x20,
  digit_4 = 0x21,
  digit_5 = 0x22,
  digit_6 = 0x23,
  digit_7 = 0x24,
  digit_8 = 0x25,
  digit_9 = 0x26,
  digit_0 = 0x27,
  enter = 0x28,
  escape = 0x29,
  backspace = 0x2A,
  tab = 0x2B,
  space = 0x2C,
  minus = 0x2D,
  equals = 0x2E,
  leftbracket = 0x2F,
  rightbracket = 0x30,
  backslash = 0x31,
  nonushash = 0x32,
  semicolon = 0x33,
  apostrophe = 0x34,
  grave = 0x35,
  comma = 0x36,
  period = 0x37,
  slash = 0x38,
  f1 = 0x3A,
  f2 = 0x3B,
  f3 = 0x3C,
  f4 = 0x3D,
  f5 = 0x3E,
  f6 = 0x3F,
  f7 = 0x40,
  f8 = 0x41,
  f9 = 0x42,
  f10 = 0x43,
  insert = 0x49,
  home = 0x4A,
  pageup = 0x4B,
  delete_key = 0x4C,
  end = 0x4D,
  pagedown = 0x4E,
  right = 0x4F,
  left = 0x50,
  down = 0x51,
  up = 0x52,
  kp_divide = 0x54,
  kp_multiply = 0x55,
  kp_minus = 0x56,
  kp_plus = 0x57,
  kp_enter = 0x58,
  kp_1 = 0x59,
  kp_2 = 0x5A,
  kp_3 = 0x5B,
  kp_4 = 0x5C,
  kp_5 = 0x5D,
  kp_6 = 0x5E,
  kp_7 = 0x5F,
  kp_8 = 0x60,
  kp_9 = 0x61,
  kp_0 = 0x62,
  kp_period = 0x63,
  nonusbackslash = 0x64,
};

// The modifier states that matter to the BIOS.
struct ShiftStates {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool caps_lock = false;
  bool num_lock = false;
};

// Nothing for keys and combinations that give no keystroke to a program reading INT 16h AH=00h
// and AH=01h: the shift keys alone, Caps/Num/Scroll Lock, keys the table does not hold, and
// combinations that only the enhanced-keyboard functions report.
std::optional<Keystroke> bios_keystroke(std::uint16_t usage, ShiftStates states);

}  // namespace pc
