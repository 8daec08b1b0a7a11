// INT 10h: the video BIOS services the player uses (AH=00h set mode, AX=1130h font
// information), and the BIOS data area fields a mode set keeps.

#include "pc/cost_table.h"
#include "pc/machine.h"

namespace pc {
namespace {

constexpr std::uint32_t bda = 0x400;

}  // namespace

void Machine::video_mode_set_bda(std::uint8_t mode) {
  const bool text = mode == 0x03;
  memory_[bda + 0x49] = mode;
  memory_[bda + 0x4A] = text ? 80 : 40;
  memory_[bda + 0x4B] = 0;
  const std::uint16_t page_size = text ? 0x1000 : 0xFA00;
  set_memory_word(bda + 0x4C, page_size);
  for (std::uint32_t i = 0x4E; i < 0x60; ++i) memory_[bda + i] = 0;  // page offset, cursors
  memory_[bda + 0x60] = 0x0E;                                        // cursor end line
  memory_[bda + 0x61] = 0x0D;                                        // cursor start line
  memory_[bda + 0x62] = 0;
  memory_[bda + 0x84] = 24;             // rows - 1
  memory_[bda + 0x85] = text ? 16 : 8;  // character height
  memory_[bda + 0x87] = 0x60;
  memory_[bda + 0x88] = 0x09;
  memory_[bda + 0x89] = 0x11;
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
    // ES:BP the font, CX its bytes per character, DL the screen's rows - 1.
    const auto font = [&](std::uint16_t offset) {
      r.es = video_rom_segment;
      r.bp = offset;
    };
    switch (r.bh()) {
      case 0x00:
        r.es = vector(0x1F).segment;
        r.bp = vector(0x1F).offset;
        break;
      case 0x01:
        r.es = vector(0x43).segment;
        r.bp = vector(0x43).offset;
        break;
      case 0x02:
        font(font_8x14_offset);
        break;
      case 0x03:
        font(font_8x8_offset);
        break;
      case 0x04:
        font(static_cast<std::uint16_t>(font_8x8_offset + 128 * 8));
        break;
      case 0x06:
        font(font_8x16_offset);
        break;
      default:
        break;  // no such font here: ES:BP stay as they were
    }
    r.cx = memory_[bda + 0x85];
    r.dx = static_cast<std::uint16_t>((r.dx & 0xFF00) | memory_[bda + 0x84]);
    spend(cost::font_information);
    return;
  }
  spend(cost::other_service);
}

}  // namespace pc
