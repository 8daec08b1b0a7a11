#include "pc/us_keyboard.h"

#include <array>

namespace pc {
namespace {

// A keystroke as the BIOS stores it, scan code in the high byte, character in the low byte;
// 0 for none.
using Word = std::uint16_t;

struct KeyRow {
  KeyUsage key;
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
    {{KeyUsage::escape, 0x011B, 0x011B, 0x011B, 0}, Kind::plain},
    {{KeyUsage::digit_1, 0x0231, 0x0221, 0, 0x7800}, Kind::plain},
    {{KeyUsage::digit_2, 0x0332, 0x0340, 0x0300, 0x7900}, Kind::plain},
    {{KeyUsage::digit_3, 0x0433, 0x0423, 0, 0x7A00}, Kind::plain},
    {{KeyUsage::digit_4, 0x0534, 0x0524, 0, 0x7B00}, Kind::plain},
    {{KeyUsage::digit_5, 0x0635, 0x0625, 0, 0x7C00}, Kind::plain},
    {{KeyUsage::digit_6, 0x0736, 0x075E, 0x071E, 0x7D00}, Kind::plain},
    {{KeyUsage::digit_7, 0x0837, 0x0826, 0, 0x7E00}, Kind::plain},
    {{KeyUsage::digit_8, 0x0938, 0x092A, 0, 0x7F00}, Kind::plain},
    {{KeyUsage::digit_9, 0x0A39, 0x0A28, 0, 0x8000}, Kind::plain},
    {{KeyUsage::digit_0, 0x0B30, 0x0B29, 0, 0x8100}, Kind::plain},
    {{KeyUsage::minus, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200}, Kind::plain},
    {{KeyUsage::equals, 0x0D3D, 0x0D2B, 0, 0x8300}, Kind::plain},
    {{KeyUsage::backspace, 0x0E08, 0x0E08, 0x0E7F, 0}, Kind::plain},
    {{KeyUsage::tab, 0x0F09, 0x0F00, 0, 0}, Kind::plain},
    {{KeyUsage::q, 0x1071, 0x1051, 0x1011, 0x1000}, Kind::letter},
    {{KeyUsage::w, 0x1177, 0x1157, 0x1117, 0x1100}, Kind::letter},
    {{KeyUsage::e, 0x1265, 0x1245, 0x1205, 0x1200}, Kind::letter},
    {{KeyUsage::r, 0x1372, 0x1352, 0x1312, 0x1300}, Kind::letter},
    {{KeyUsage::t, 0x1474, 0x1454, 0x1414, 0x1400}, Kind::letter},
    {{KeyUsage::y, 0x1579, 0x1559, 0x1519, 0x1500}, Kind::letter},
    {{KeyUsage::u, 0x1675, 0x1655, 0x1615, 0x1600}, Kind::letter},
    {{KeyUsage::i, 0x1769, 0x1749, 0x1709, 0x1700}, Kind::letter},
    {{KeyUsage::o, 0x186F, 0x184F, 0x180F, 0x1800}, Kind::letter},
    {{KeyUsage::p, 0x1970, 0x1950, 0x1910, 0x1900}, Kind::letter},
    {{KeyUsage::leftbracket, 0x1A5B, 0x1A7B, 0x1A1B, 0}, Kind::plain},
    {{KeyUsage::rightbracket, 0x1B5D, 0x1B7D, 0x1B1D, 0}, Kind::plain},
    {{KeyUsage::enter, 0x1C0D, 0x1C0D, 0x1C0A, 0}, Kind::plain},
    {{KeyUsage::a, 0x1E61, 0x1E41, 0x1E01, 0x1E00}, Kind::letter},
    {{KeyUsage::s, 0x1F73, 0x1F53, 0x1F13, 0x1F00}, Kind::letter},
    {{KeyUsage::d, 0x2064, 0x2044, 0x2004, 0x2000}, Kind::letter},
    {{KeyUsage::f, 0x2166, 0x2146, 0x2106, 0x2100}, Kind::letter},
    {{KeyUsage::g, 0x2267, 0x2247, 0x2207, 0x2200}, Kind::letter},
    {{KeyUsage::h, 0x2368, 0x2348, 0x2308, 0x2300}, Kind::letter},
    {{KeyUsage::j, 0x246A, 0x244A, 0x240A, 0x2400}, Kind::letter},
    {{KeyUsage::k, 0x256B, 0x254B, 0x250B, 0x2500}, Kind::letter},
    {{KeyUsage::l, 0x266C, 0x264C, 0x260C, 0x2600}, Kind::letter},
    {{KeyUsage::semicolon, 0x273B, 0x273A, 0, 0}, Kind::plain},
    {{KeyUsage::apostrophe, 0x2827, 0x2822, 0, 0}, Kind::plain},
    {{KeyUsage::grave, 0x2960, 0x297E, 0, 0}, Kind::plain},
    {{KeyUsage::backslash, 0x2B5C, 0x2B7C, 0x2B1C, 0}, Kind::plain},
    {{KeyUsage::nonushash, 0x2B5C, 0x2B7C, 0x2B1C, 0}, Kind::plain},
    {{KeyUsage::z, 0x2C7A, 0x2C5A, 0x2C1A, 0x2C00}, Kind::letter},
    {{KeyUsage::x, 0x2D78, 0x2D58, 0x2D18, 0x2D00}, Kind::letter},
    {{KeyUsage::c, 0x2E63, 0x2E43, 0x2E03, 0x2E00}, Kind::letter},
    {{KeyUsage::v, 0x2F76, 0x2F56, 0x2F16, 0x2F00}, Kind::letter},
    {{KeyUsage::b, 0x3062, 0x3042, 0x3002, 0x3000}, Kind::letter},
    {{KeyUsage::n, 0x316E, 0x314E, 0x310E, 0x3100}, Kind::letter},
    {{KeyUsage::m, 0x326D, 0x324D, 0x320D, 0x3200}, Kind::letter},
    {{KeyUsage::comma, 0x332C, 0x333C, 0, 0}, Kind::plain},
    {{KeyUsage::period, 0x342E, 0x343E, 0, 0}, Kind::plain},
    {{KeyUsage::slash, 0x352F, 0x353F, 0, 0}, Kind::plain},
    {{KeyUsage::space, 0x3920, 0x3920, 0x3920, 0x3920}, Kind::plain},
    {{KeyUsage::f1, 0x3B00, 0x5400, 0x5E00, 0x6800}, Kind::plain},
    {{KeyUsage::f2, 0x3C00, 0x5500, 0x5F00, 0x6900}, Kind::plain},
    {{KeyUsage::f3, 0x3D00, 0x5600, 0x6000, 0x6A00}, Kind::plain},
    {{KeyUsage::f4, 0x3E00, 0x5700, 0x6100, 0x6B00}, Kind::plain},
    {{KeyUsage::f5, 0x3F00, 0x5800, 0x6200, 0x6C00}, Kind::plain},
    {{KeyUsage::f6, 0x4000, 0x5900, 0x6300, 0x6D00}, Kind::plain},
    {{KeyUsage::f7, 0x4100, 0x5A00, 0x6400, 0x6E00}, Kind::plain},
    {{KeyUsage::f8, 0x4200, 0x5B00, 0x6500, 0x6F00}, Kind::plain},
    {{KeyUsage::f9, 0x4300, 0x5C00, 0x6600, 0x7000}, Kind::plain},
    {{KeyUsage::f10, 0x4400, 0x5D00, 0x6700, 0x7100}, Kind::plain},
    {{KeyUsage::kp_multiply, 0x372A, 0x372A, 0, 0}, Kind::plain},
    {{KeyUsage::kp_minus, 0x4A2D, 0x4A2D, 0, 0}, Kind::plain},
    {{KeyUsage::kp_plus, 0x4E2B, 0x4E2B, 0, 0}, Kind::plain},
    {{KeyUsage::kp_divide, 0x352F, 0x352F, 0, 0}, Kind::plain},
    {{KeyUsage::kp_enter, 0x1C0D, 0x1C0D, 0x1C0A, 0}, Kind::plain},
    {{KeyUsage::kp_7, 0x4700, 0x4737, 0x7700, 0}, Kind::keypad},
    {{KeyUsage::kp_8, 0x4800, 0x4838, 0, 0}, Kind::keypad},
    {{KeyUsage::kp_9, 0x4900, 0x4939, 0x8400, 0}, Kind::keypad},
    {{KeyUsage::kp_4, 0x4B00, 0x4B34, 0x7300, 0}, Kind::keypad},
    {{KeyUsage::kp_5, 0, 0x4C35, 0, 0}, Kind::keypad},
    {{KeyUsage::kp_6, 0x4D00, 0x4D36, 0x7400, 0}, Kind::keypad},
    {{KeyUsage::kp_1, 0x4F00, 0x4F31, 0x7500, 0}, Kind::keypad},
    {{KeyUsage::kp_2, 0x5000, 0x5032, 0, 0}, Kind::keypad},
    {{KeyUsage::kp_3, 0x5100, 0x5133, 0x7600, 0}, Kind::keypad},
    {{KeyUsage::kp_0, 0x5200, 0x5230, 0, 0}, Kind::keypad},
    {{KeyUsage::kp_period, 0x5300, 0x532E, 0, 0}, Kind::keypad},
    // The grey cursor keys give the keypad's navigation keystrokes whatever Num Lock says.
    {{KeyUsage::home, 0x4700, 0x4700, 0x7700, 0}, Kind::plain},
    {{KeyUsage::up, 0x4800, 0x4800, 0, 0}, Kind::plain},
    {{KeyUsage::pageup, 0x4900, 0x4900, 0x8400, 0}, Kind::plain},
    {{KeyUsage::left, 0x4B00, 0x4B00, 0x7300, 0}, Kind::plain},
    {{KeyUsage::right, 0x4D00, 0x4D00, 0x7400, 0}, Kind::plain},
    {{KeyUsage::end, 0x4F00, 0x4F00, 0x7500, 0}, Kind::plain},
    {{KeyUsage::down, 0x5000, 0x5000, 0, 0}, Kind::plain},
    {{KeyUsage::pagedown, 0x5100, 0x5100, 0x7600, 0}, Kind::plain},
    {{KeyUsage::insert, 0x5200, 0x5200, 0, 0}, Kind::plain},
    {{KeyUsage::delete_key, 0x5300, 0x5300, 0, 0}, Kind::plain},
    {{KeyUsage::nonusbackslash, 0x2B5C, 0x2B7C, 0x2B1C, 0}, Kind::plain},
}};

const KeyEntry* find(std::uint16_t usage) {
  for (const KeyEntry& e : key_table) {
    if (static_cast<std::uint16_t>(e.row.key) == usage) return &e;
  }
  return nullptr;
}

}  // namespace

std::optional<Keystroke> bios_keystroke(std::uint16_t usage, ShiftStates s) {
  const KeyEntry* entry = find(usage);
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
  return Keystroke{static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
}

}  // namespace pc
