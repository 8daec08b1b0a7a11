#pragma once
// VGA adapter: 256 KiB in four planes, the sequencer, graphics controller, attribute controller,
// CRT controller (as far as the text cursor and the BIOS modes need it), miscellaneous output
// register and the DAC. The CPU sees it through ports 3C0h..3CFh and 3D4h/3D5h and through the
// memory window A0000h..BFFFFh that graphics register 06h maps. Display timing (3DAh) is the
// machine's: it owns the clock.
//
// Ports handled here (3DAh excepted):
//   3C0h       attribute controller index/data (flip-flop, reset by a read of 3DAh)
//   3C1h       attribute data read
//   3C2h/3CCh  miscellaneous output write/read
//   3C4h/3C5h  sequencer index/data (SR00..SR04)
//   3C7h/3C8h/3C9h  DAC read index, write index, data (see dac.h)
//   3CEh/3CFh  graphics controller index/data (GR00..GR08)
//   3D4h/3D5h  CRT controller index/data (CR00..CR18)

#include <array>
#include <cstdint>
#include <span>

#include "pc/dac.h"
#include "pc/plane_bytes.h"

namespace pc {

inline constexpr int text_columns = 80;
inline constexpr int text_rows = 25;
inline constexpr int text_pixel_width = 720;   // 80 cells of 9 dots
inline constexpr int text_pixel_height = 400;  // 25 rows of 16 scan lines
inline constexpr int graphics_width = 320;
inline constexpr int graphics_height = 200;

class Vga {
 public:
  Vga();

  std::uint8_t in8(std::uint16_t port);
  void out8(std::uint16_t port, std::uint8_t value);
  // A read of 3DAh resets the attribute controller's index/data flip-flop.
  void reset_attribute_flip_flop();

  // CPU access to the memory window; `linear` is a physical address in A0000h..BFFFFh.
  // Addresses outside the window that GR06 selects are not decoded: reads give 0xFF and
  // writes are dropped.
  bool decodes(std::uint32_t linear) const;
  std::uint8_t read_memory(std::uint32_t linear);
  void write_memory(std::uint32_t linear, std::uint8_t value);
  // rep movs: bytes at consecutive CPU addresses from `linear` on, as that many single
  // accesses would move them, each through the window's decoding. A write with write mode 0
  // and no set/reset, rotation, logical operation or bit mask, and a read in read mode 0, go
  // straight between the bytes and the planes for chain-4 and for sequential addressing.
  void write_block(std::uint32_t linear, std::span<const std::uint8_t> bytes);
  void read_block(std::uint32_t linear, std::span<std::uint8_t> bytes);

  // What the video BIOS does for INT 10h AH=00h: program every register for mode 03h (80x25
  // colour text, 9-dot cells, 8x16 font loaded into plane 2, EGA palette in DAC 0..63) or 13h
  // (320x200, chain-4, default 256-colour palette); clear video memory unless bit 7 of `mode`
  // is set. Other modes are ignored (returns false).
  bool set_mode(std::uint8_t mode);
  // set_mode in its two parts, for a BIOS that spends time on them: the registers, the palette
  // and the font, then the memory clear, in word writes of the BIOS's clearing loop: for 13h
  // word k clears offsets 2k and 2k + 1 of all four planes (32,768 words), for the text mode it
  // puts a blank with attribute 07h at offsets 2k and 2k + 1 of planes 0 and 1 (16,384 words).
  bool program_mode(std::uint8_t mode);
  std::size_t clear_words() const;
  void clear_memory(std::size_t first_word, std::size_t end_word);
  std::uint8_t mode() const { return mode_; }

  // Scan-out. Mode 13h: the 320x200 palette indices as the CRTC reads them from the planes.
  void graphics_frame(std::span<std::uint8_t, graphics_width * graphics_height> out) const;
  // Text mode: 720x400 DAC indices, through the attribute controller, with the font from
  // plane 2, the line-graphics rule for C0h..DFh, blinking (attribute bit 7 when AR10 bit 3 is
  // set) and the hardware cursor; `frame` is the display frame number, which paces blinking.
  void text_frame(std::span<std::uint8_t, text_pixel_width * text_pixel_height> out,
                  std::uint64_t frame) const;
  // All that text_frame takes from `frame`: the cursor's phase (bit 0, on when clear) and the
  // blinking characters' (bit 1, shown when clear); they turn every 8 and every 16 frames.
  static unsigned text_blink_phase(std::uint64_t frame) {
    return static_cast<unsigned>((frame / 8) % 4);
  }
  // SR01 bit 5 clear: the display shows video memory; set: the screen is blank.
  bool screen_enabled() const;

  // Writes that can change what the display shows, counted: to video memory, to a register
  // (index writes and reads aside), to the DAC, a mode set. While the count stays the same the
  // display does too (but for the text mode's blinking, which goes by the frame), so a caller
  // that keeps it from one look to the next knows an unchanged display without comparing it.
  std::uint64_t changes() const { return changes_ + dac_.changes(); }

  Dac& dac() { return dac_; }
  const Dac& dac() const { return dac_; }
  // Plane k (0..3, taken modulo 4) of video memory; element i is its byte at offset i.
  PlaneBytes<std::uint8_t> plane(int k) {
    ++changes_;
    return PlaneBytes<std::uint8_t>(memory_.data() + (k & 3));
  }
  PlaneBytes<const std::uint8_t> plane(int k) const {
    return PlaneBytes<const std::uint8_t>(memory_.data() + (k & 3));
  }
  // All of video memory, each address's plane byte at vga_byte_index (plane_bytes.h).
  std::span<const std::uint8_t, vga_plane_count * vga_plane_size> video_memory() const {
    return memory_;
  }
  std::uint8_t sequencer(int index) const { return seq_[index & 7]; }
  std::uint8_t graphics(int index) const { return gc_[index & 15]; }
  std::uint8_t crtc(int index) const { return crtc_[index & 31]; }
  std::uint8_t attribute(int index) const { return attr_[index & 31]; }

 private:
  // The CPU address relative to the start of the window that graphics register 06h selects;
  // the sequencer's chain-4 and odd/even settings then pick planes and in-plane offset from it.
  std::uint32_t window_offset(std::uint32_t linear) const;
  // The byte of plane p at offset `offset`.
  std::uint8_t& at(std::uint32_t offset, unsigned plane) {
    return memory_[vga_byte_index(offset, plane)];
  }
  std::uint8_t at(std::uint32_t offset, unsigned plane) const {
    return memory_[vga_byte_index(offset, plane)];
  }
  bool plain_write() const;
  // One CPU access at `address`, relative to the window's start.
  std::uint8_t read_at(std::uint32_t address);
  void write_at(std::uint32_t address, std::uint8_t value);
  // A run that stays inside the window and inside one 64 KiB round of plane offsets.
  void write_run(std::uint32_t address, std::span<const std::uint8_t> bytes);
  void read_run(std::uint32_t address, std::span<std::uint8_t> bytes);
  void load_latches(std::uint32_t offset);

  // The four planes of each address side by side, in the order of plane_bytes.h.
  std::array<std::uint8_t, vga_plane_count * vga_plane_size> memory_{};
  std::array<std::uint8_t, 4> latches_{};
  std::array<std::uint8_t, 8> seq_{};
  std::array<std::uint8_t, 16> gc_{};
  std::array<std::uint8_t, 32> crtc_{};
  std::array<std::uint8_t, 32> attr_{};
  std::uint8_t misc_ = 0;
  std::uint8_t pel_mask_ = 0xFF;  // 3C6h: kept and read back, not applied to scan-out
  std::uint8_t seq_index_ = 0;
  std::uint8_t gc_index_ = 0;
  std::uint8_t crtc_index_ = 0;
  std::uint8_t attr_index_ = 0;
  bool attr_data_next_ = false;
  std::uint8_t mode_ = 0x03;
  std::uint64_t changes_ = 0;
  Dac dac_;
};

}  // namespace pc
