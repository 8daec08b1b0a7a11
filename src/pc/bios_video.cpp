// INT 10h: the video BIOS services the player uses (AH=00h set mode, AX=1130h font
// information), and the BIOS data area fields a mode set keeps.

#include "pc/bios_data_area.h"
#include "pc/cost_table.h"
#include "pc/machine.h"

namespace pc {

void Machine::video_mode_set_bda(std::uint8_t mode) {
  const bool text = mode == 0x03;
  memory_[bda::base + 0x49] = mode;
  memory_[bda::base + 0x4A] = text ? 80 : 40;
  memory_[bda::base + 0x4B] = 0;
  const std::uint16_t page_size = text ? 0x1000 : 0xFA00;
  set_memory_word(bda::base + 0x4C, page_size);
  for (std::uint32_t i = 0x4E; i < 0x60; ++i) memory_[bda::base + i] = 0;  // page offset, cursors
  memory_[bda::base + 0x60] = 0x0E;                                        // cursor end line
  memory_[bda::base + 0x61] = 0x0D;                                        // cursor start line
  memory_[bda::base + 0x62] = 0;
  memory_[bda::rows_minus_one] = 24;
  memory_[bda::character_height] = text ? 16 : 8;
  memory_[bda::base + 0x87] = 0x60;
  memory_[bda::base + 0x88] = 0x09;
  memory_[bda::base + 0x89] = 0x11;
}

void Machine::video_service(hw::Registers& r) {
  if (r.ah() == 0x00) {
    const auto mode = static_cast<std::uint8_t>(r.al() & 0x7F);
    if (!vga_.program_mode(r.al())) {
      spend(cost::other_service);
      return;
    }
    video_mode_set_bda(mode);
    // The registers, palette and font are in place from the start; the time they take and the
    // clear after them are runs that an interrupt may come into, as the BIOS runs them with
    // interrupts enabled.
    const bool text = mode == 0x03;
    const auto nothing = [](std::size_t, std::size_t) {};
    run_elements(cost::mode_set_register_writes + (text ? cost::mode_set_palette_writes_text
                                                        : cost::mode_set_palette_writes_graphics),
                 cost::port_io, nothing);
    if (text) run_elements(cost::mode_set_font_bytes_text, cost::video_write_byte, nothing);
    if ((r.al() & 0x80) == 0) {
      run_elements(vga_.clear_words(), cost::mode_set_clear_word,
                   [&](std::size_t first, std::size_t end) { vga_.clear_memory(first, end); });
    }
    emit(hw::TraceEvent("mode").add("mode", mode));
    return;
  }
  if (r.ax == 0x1130) {
    // Font information. ES:BP the table BH selects, CX the current font's bytes per character,
    // DL the screen's rows - 1. BH: 0 the INT 1Fh vector (8x8 upper half for graphics modes),
    // 1 the INT 43h vector (the graphics font), 2 the ROM 8x14 font, 3 the ROM 8x8 font, 4 its
    // upper half (codes 128..255), 5 the 9x14 alternate table, 6 the ROM 8x16 font, 7 the 9x16
    // alternate table. A BH above 7 names no table: ES and BP keep what the caller had in them,
    // so a reader of the "font" there reads ordinary memory.
    const auto answer = [&](hw::FarPtr at) {
      r.es = at.segment;
      r.bp = at.offset;
    };
    const auto rom = [](std::uint16_t offset) { return hw::FarPtr{video_rom_segment, offset}; };
    switch (r.bh()) {
      case 0x00:
        answer(vector(0x1F));
        break;
      case 0x01:
        answer(vector(0x43));
        break;
      case 0x02:
        answer(rom(font_8x14_offset));
        break;
      case 0x03:
        answer(rom(font_8x8_offset));
        break;
      case 0x04:
        answer(rom(static_cast<std::uint16_t>(font_8x8_offset + 128 * 8)));
        break;
      case 0x05:
        answer(rom(alternates_9x14_offset));
        break;
      case 0x06:
        answer(rom(font_8x16_offset));
        break;
      case 0x07:
        answer(rom(alternates_9x16_offset));
        break;
      default:
        break;
    }
    r.cx = memory_[bda::character_height];
    r.dx = static_cast<std::uint16_t>((r.dx & 0xFF00) | memory_[bda::rows_minus_one]);
    spend(cost::font_information);
    return;
  }
  spend(cost::other_service);
}

}  // namespace pc
