// The machine as the BIOS and DOS leave it when a program starts: interrupt vectors, the BIOS
// data area, the ROMs, and text mode 03h with the screen the program was started from.

#include <algorithm>
#include <string_view>

#include "pc/bios_data_area.h"
#include "pc/machine.h"
#include "pc/rom_fonts.h"

namespace pc {
namespace {

constexpr std::uint16_t keyboard_buffer_start = 0x1E;
constexpr std::uint16_t keyboard_buffer_end = 0x3E;
constexpr std::string_view default_prompt = "C:\\>";

template <std::size_t N>
void put_rom(std::vector<std::uint8_t>& memory, std::uint32_t at,
             const std::array<std::uint8_t, N>& bytes) {
  std::ranges::copy(bytes, memory.begin() + at);
}

}  // namespace

void Machine::power_on(std::span<const std::string> text_screen) {
  // ROMs: the video BIOS with its fonts, the system BIOS's IRET that idle vectors point at.
  const std::uint32_t video_rom = std::uint32_t{video_rom_segment} << 4;
  memory_[video_rom] = 0x55;
  memory_[video_rom + 1] = 0xAA;
  memory_[video_rom + 2] = 0x40;  // 32 KiB
  put_rom(memory_, video_rom + font_8x14_offset, rom_font_8x14);
  put_rom(memory_, video_rom + font_8x8_offset, rom_font_8x8);
  put_rom(memory_, video_rom + font_8x16_offset, rom_font_8x16);
  // Each 9-dot alternate table right behind its font, as in a VGA BIOS.
  const std::vector<std::uint8_t> alternates_9x14 = nine_dot_alternates(rom_font_8x14, 14);
  const std::vector<std::uint8_t> alternates_9x16 = nine_dot_alternates(rom_font_8x16, 16);
  std::ranges::copy(alternates_9x14, memory_.begin() + video_rom + alternates_9x14_offset);
  std::ranges::copy(alternates_9x16, memory_.begin() + video_rom + alternates_9x16_offset);
  memory_[iret_stub.linear()] = 0xCF;

  for (int n = 0; n < 256; ++n) set_vector(static_cast<std::uint8_t>(n), iret_stub);
  set_vector(0x08, {0xF000, 0xFEA5});
  set_vector(0x09, {0xF000, 0xE987});
  set_vector(0x10, {0xC000, 0x0100});
  set_vector(0x16, {0xF000, 0xE82E});
  set_vector(0x1F, {video_rom_segment, static_cast<std::uint16_t>(font_8x8_offset + 128 * 8)});
  set_vector(0x21, {0x0070, 0x0400});
  set_vector(0x43, {video_rom_segment, font_8x8_offset});

  // BIOS data area.
  set_memory_word(bda::base + 0x10, 0x0021);  // equipment: colour adapter in 80-column mode
  set_memory_word(bda::base + 0x13, 640);     // KiB of conventional memory
  set_memory_word(bda::keyboard_head, keyboard_buffer_start);
  set_memory_word(bda::keyboard_tail, keyboard_buffer_start);
  set_memory_word(bda::keyboard_ring_start, keyboard_buffer_start);
  set_memory_word(bda::keyboard_ring_end, keyboard_buffer_end);
  set_memory_word(bda::base + 0x63, 0x03D4);  // CRT controller base

  vga_.set_mode(0x03);
  video_mode_set_bda(0x03);
  write_text_screen(text_screen);
}

void Machine::write_text_screen(std::span<const std::string> lines) {
  const std::string prompt{default_prompt};
  const std::span<const std::string> shown =
      lines.empty() ? std::span<const std::string>(&prompt, 1) : lines;
  std::size_t row = 0;
  std::size_t column = 0;
  for (; row < shown.size() && row < text_rows; ++row) {
    const std::string& line = shown[row];
    for (column = 0; column < line.size() && column < text_columns; ++column) {
      vga_.plane(0)[2 * (row * text_columns + column)] = static_cast<std::uint8_t>(line[column]);
    }
  }
  // The cursor stands after the last line's text, as DOS leaves it after a prompt.
  const std::size_t cursor_row = row == 0 ? 0 : row - 1;
  const std::size_t cursor_column = std::min<std::size_t>(column, text_columns - 1);
  memory_[bda::cursor_column] = static_cast<std::uint8_t>(cursor_column);
  memory_[bda::cursor_row] = static_cast<std::uint8_t>(cursor_row);
  const auto position = static_cast<std::uint16_t>(cursor_row * text_columns + cursor_column);
  vga_.out8(0x3D4, 0x0E);
  vga_.out8(0x3D5, static_cast<std::uint8_t>(position >> 8));
  vga_.out8(0x3D4, 0x0F);
  vga_.out8(0x3D5, static_cast<std::uint8_t>(position));
}

}  // namespace pc
