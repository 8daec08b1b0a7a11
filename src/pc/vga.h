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

namespace pc {

inline constexpr std::size_t vga_plane_size = 65'536;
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

  // What the video BIOS does for INT 10h AH=00h: program every register for mode 03h (80x25
  // colour text, 9-dot cells, 8x16 font loaded into plane 2, EGA palette in DAC 0..63) or 13h
  // (320x200, chain-4, default 256-colour palette); clear video memory unless bit 7 of `mode`
  // is set. Other modes are ignored (returns false).
  bool set_mode(std::uint8_t mode);
  std::uint8_t mode() const { return mode_; }

  // Scan-out. Mode 13h: the 320x200 palette indices as the CRTC reads them from the planes.
  void graphics_frame(std::span<std::uint8_t, graphics_width * graphics_height> out) const;
  // Text mode: 720x400 DAC indices, through the attribute controller, with the font from
  // plane 2, the line-graphics rule for C0h..DFh, blinking (attribute bit 7 when AR10 bit 3 is
  // set) and the hardware cursor; `frame` is the display frame number, which paces blinking.
  void text_frame(std::span<std::uint8_t, text_pixel_width * text_pixel_height> out,
                  std::uint64_t frame) const;
  // SR01 bit 5 clear: the display shows video memory; set: the screen is blank.
  bool screen_enabled() const;

  Dac& dac() { return dac_; }
  const Dac& dac() const { return dac_; }
  std::span<std::uint8_t, vga_plane_size> plane(int k) {
    return planes_[static_cast<std::size_t>(k)];
  }
  std::span<const std::uint8_t, vga_plane_size> plane(int k) const {
    return planes_[static_cast<std::size_t>(k)];
  }
  std::uint8_t sequencer(int index) const { return seq_[index & 7]; }
  std::uint8_t graphics(int index) const { return gc_[index & 15]; }
  std::uint8_t crtc(int index) const { return crtc_[index & 31]; }
  std::uint8_t attribute(int index) const { return attr_[index & 31]; }

 private:
  // The CPU address relative to the start of the window that graphics register 06h selects;
  // the sequencer's chain-4 and odd/even settings then pick planes and in-plane offset from it.
  std::uint32_t window_offset(std::uint32_t linear) const;

  std::array<std::array<std::uint8_t, vga_plane_size>, 4> planes_{};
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
  Dac dac_;
};

}  // namespace pc
