#include "pc/rom_fonts.h"

namespace pc {

std::vector<std::uint8_t> nine_dot_alternates(std::span<const std::uint8_t> font,
                                              std::size_t height) {
  std::vector<std::uint8_t> table;
  for (std::size_t code = 1; code < 256 && (code + 1) * height <= font.size(); ++code) {
    if (code >= 0xC0 && code <= 0xDF) continue;
    const auto glyph = font.subspan(code * height, height);
    bool eighth_column = false;
    for (const std::uint8_t row : glyph) eighth_column = eighth_column || (row & 0x01) != 0;
    if (!eighth_column) continue;
    table.push_back(static_cast<std::uint8_t>(code));
    table.insert(table.end(), glyph.begin(), glyph.end());
  }
  table.push_back(0);
  return table;
}

}  // namespace pc
