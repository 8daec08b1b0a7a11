// The VGA adapter's registers, its CPU memory path and scan-out.
//
// Graphics controller: all four write modes (0: rotate, set/reset, logical operation, bit
// mask; 1: latches; 2: colour expansion; 3: rotated data as bit mask with set/reset as colour),
// read mode 0 (map select) and read mode 1 (colour compare with colour don't care); every read
// loads the four latches. Not modelled: GR06 bit 0 (the machine picks the text or graphics
// frame), the odd/even page bit of the miscellaneous output register, and any effect of the
// attribute palette address source bit on palette writes (they always land).
//
// CRT controller: CR11 bit 7 protects CR00..CR07 (bar CR07 bit 4) as on the IBM VGA. Scan-out
// honours the start address (CR0C/CR0D), the offset (CR13), the cursor registers and, in text,
// the maximum scan line (CR09); graphics scan-out follows the doubleword/word/byte address mode
// (CR14 bit 6, CR17 bit 6) so unchained 256-colour layouts scan as on the hardware. Not
// modelled: 8-dot cells (SR01 bit 0; cells are always 9 dots), underline (CR14 in text),
// panning (AR13), the pixel mask (3C6h) and the attribute palette in 256-colour scan-out
// (the mode 13h palette registers are the identity anyway).

#include "pc/vga.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "pc/rom_fonts.h"
#include "pc/vga_modes.h"

namespace pc {
namespace {

constexpr std::uint16_t attribute_port = 0x3C0;
constexpr std::uint16_t attribute_read_port = 0x3C1;
constexpr std::uint16_t misc_write_port = 0x3C2;
constexpr std::uint16_t sequencer_index_port = 0x3C4;
constexpr std::uint16_t sequencer_data_port = 0x3C5;
constexpr std::uint16_t pel_mask_port = 0x3C6;
constexpr std::uint16_t dac_read_index_port = 0x3C7;
constexpr std::uint16_t dac_write_index_port = 0x3C8;
constexpr std::uint16_t dac_data_port = 0x3C9;
constexpr std::uint16_t misc_read_port = 0x3CC;
constexpr std::uint16_t graphics_index_port = 0x3CE;
constexpr std::uint16_t graphics_data_port = 0x3CF;
constexpr std::uint16_t crtc_index_port = 0x3D4;
constexpr std::uint16_t crtc_data_port = 0x3D5;

constexpr std::uint32_t plane_mask = vga_plane_size - 1;
constexpr std::array<std::uint32_t, 4> window_start = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
constexpr std::array<std::uint32_t, 4> window_size = {0x20000, 0x10000, 0x8000, 0x8000};

constexpr std::uint32_t font_bytes_per_glyph = 32;  // plane 2 keeps 32 rows per character
constexpr std::uint32_t rom_font_height = 16;

template <typename T>
constexpr std::uint8_t u8(T v) {
  return static_cast<std::uint8_t>(v);
}
constexpr bool bit(unsigned value, int n) {
  return ((value >> n) & 1U) != 0;
}
constexpr std::uint8_t expand(bool set) {
  return set ? 0xFF : 0x00;
}

constexpr std::uint8_t rotate_right(std::uint8_t v, unsigned count) {
  count &= 7;
  return count == 0 ? v : u8((v >> count) | (v << (8 - count)));
}

// Character set n (0..7, as the sequencer's 3-bit map select fields encode it) starts at
// 16 KiB * (n & 3) + 8 KiB * (n >> 2) in plane 2.
constexpr std::uint32_t font_base(unsigned n) {
  return (n & 3U) * 0x4000 + (n >> 2) * 0x2000;
}

// Eight dots of a glyph row (bit 7 the leftmost) as eight bytes in screen order, 0xFF where a
// dot is set, for a little-endian store.
constexpr std::uint64_t every_byte = 0x0101010101010101;
constexpr std::array<std::uint64_t, 256> dot_bytes = [] {
  std::array<std::uint64_t, 256> table{};
  for (unsigned dots = 0; dots < 256; ++dots) {
    for (unsigned i = 0; i < 8; ++i) {
      if (bit(dots, static_cast<int>(7 - i))) table[dots] |= std::uint64_t{0xFF} << (8 * i);
    }
  }
  return table;
}();
static_assert(std::endian::native == std::endian::little, "dot_bytes is stored little-endian");

}  // namespace

Vga::Vga() {
  set_mode(0x03);
}

std::uint8_t Vga::in8(std::uint16_t port) {
  switch (port) {
    case attribute_port:
      return attr_index_;
    case attribute_read_port:
      return attr_[attr_index_ & 0x1F];
    case misc_read_port:
      return misc_;
    case sequencer_index_port:
      return seq_index_;
    case sequencer_data_port:
      return seq_[seq_index_];
    case pel_mask_port:
      return pel_mask_;
    case dac_read_index_port:
    case dac_write_index_port:
    case dac_data_port:
      return dac_.in8(port);
    case graphics_index_port:
      return gc_index_;
    case graphics_data_port:
      return gc_[gc_index_];
    case crtc_index_port:
      return crtc_index_;
    case crtc_data_port:
      return crtc_[crtc_index_];
    default:
      return 0xFF;
  }
}

void Vga::out8(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case attribute_port:
      // Bit 5 of the index is the palette address source; it is kept so 3C0h reads it back.
      if (attr_data_next_) {
        ++changes_;
        attr_[attr_index_ & 0x1F] = value;
      } else {
        attr_index_ = u8(value & 0x3F);
      }
      attr_data_next_ = !attr_data_next_;
      return;
    case misc_write_port:
      ++changes_;
      misc_ = value;
      return;
    case sequencer_index_port:
      seq_index_ = u8(value & 7);
      return;
    case sequencer_data_port:
      ++changes_;
      seq_[seq_index_] = value;
      return;
    case pel_mask_port:
      ++changes_;
      pel_mask_ = value;
      return;
    case dac_read_index_port:
    case dac_write_index_port:
    case dac_data_port:
      dac_.out8(port, value);
      return;
    case graphics_index_port:
      gc_index_ = u8(value & 0x0F);
      return;
    case graphics_data_port:
      ++changes_;
      gc_[gc_index_] = value;
      return;
    case crtc_index_port:
      crtc_index_ = u8(value & 0x1F);
      return;
    case crtc_data_port:
      ++changes_;
      if (bit(crtc_[0x11], 7) && crtc_index_ <= 7) {
        // Write protect: only the line compare bit 8 in CR07 stays writable.
        if (crtc_index_ == 7) crtc_[7] = u8((crtc_[7] & ~0x10U) | (value & 0x10U));
        return;
      }
      crtc_[crtc_index_] = value;
      return;
    default:
      return;
  }
}

void Vga::reset_attribute_flip_flop() {
  attr_data_next_ = false;
}

bool Vga::decodes(std::uint32_t linear) const {
  const unsigned map = (gc_[6] >> 2) & 3U;
  return linear >= window_start[map] && linear - window_start[map] < window_size[map];
}

std::uint32_t Vga::window_offset(std::uint32_t linear) const {
  return linear - window_start[(gc_[6] >> 2) & 3U];
}

std::uint8_t Vga::read_memory(std::uint32_t linear) {
  return decodes(linear) ? read_at(window_offset(linear)) : 0xFF;
}

void Vga::write_memory(std::uint32_t linear, std::uint8_t value) {
  if (!decodes(linear)) return;
  ++changes_;
  const std::uint32_t address = window_offset(linear);
  if (plain_write() && bit(seq_[4], 3) && (seq_[2] & 0x0FU) == 0x0F) {
    // Mode 13h's pixel write: CPU address a is byte a of the memory (plane_bytes.h).
    memory_[address & plane_mask] = value;
    return;
  }
  write_at(address, value);
}

bool Vga::plain_write() const {
  // Write mode 0 with no set/reset, rotation, logical operation or bit mask: the CPU's byte
  // lands as it is in every plane the write reaches.
  return (gc_[5] & 3U) == 0 && (gc_[1] & 0x0FU) == 0 && (gc_[3] & 0x1FU) == 0 && gc_[8] == 0xFF;
}

void Vga::load_latches(std::uint32_t offset) {
  for (unsigned p = 0; p < 4; ++p) latches_[p] = at(offset, p);
}

std::uint8_t Vga::read_at(std::uint32_t address) {
  std::uint32_t offset = address & plane_mask;
  unsigned plane = gc_[4] & 3U;
  if (bit(seq_[4], 3)) {
    plane = address & 3U;
    offset &= ~3U;
  } else if (bit(gc_[5], 4) || bit(gc_[6], 1)) {
    plane = (gc_[4] & 2U) | (address & 1U);
    offset &= ~1U;
  }
  load_latches(offset);

  if (!bit(gc_[5], 3)) return latches_[plane];
  // Read mode 1: a bit is set where every plane that colour don't care enables matches the
  // colour compare value.
  unsigned differs = 0;
  for (int p = 0; p < 4; ++p) {
    if (bit(gc_[7], p)) differs |= latches_[static_cast<std::size_t>(p)] ^ expand(bit(gc_[2], p));
  }
  return u8(~differs);
}

void Vga::write_at(std::uint32_t address, std::uint8_t value) {
  std::uint32_t offset = address & plane_mask;
  unsigned enabled = seq_[2] & 0x0FU;
  if (bit(seq_[4], 3)) {
    enabled &= 1U << (address & 3U);
    offset &= ~3U;
  } else if (!bit(seq_[4], 2)) {
    // Odd/even: even addresses reach planes 0 and 2, odd ones planes 1 and 3.
    enabled &= (address & 1U) != 0 ? 0x0AU : 0x05U;
    offset &= ~1U;
  }

  const unsigned write_mode = gc_[5] & 3U;
  const unsigned operation = (gc_[3] >> 3) & 3U;
  const std::uint8_t rotated = rotate_right(value, gc_[3]);
  for (unsigned p = 0; p < 4; ++p) {
    if (!bit(enabled, static_cast<int>(p))) continue;
    const std::uint8_t latch = latches_[p];
    std::uint8_t data = 0;
    std::uint8_t mask = gc_[8];
    switch (write_mode) {
      case 0:
        data =
            bit(gc_[1], static_cast<int>(p)) ? expand(bit(gc_[0], static_cast<int>(p))) : rotated;
        break;
      case 1:
        data = latch;
        mask = 0xFF;
        break;
      case 2:
        data = expand(bit(value, static_cast<int>(p)));
        break;
      default:
        data = expand(bit(gc_[0], static_cast<int>(p)));
        mask = u8(mask & rotated);
        break;
    }
    if (write_mode != 1) {
      switch (operation) {
        case 1:
          data = u8(data & latch);
          break;
        case 2:
          data = u8(data | latch);
          break;
        case 3:
          data = u8(data ^ latch);
          break;
        default:
          break;
      }
    }
    at(offset, p) = u8((data & mask) | (latch & ~mask));
  }
}

void Vga::write_block(std::uint32_t linear, std::span<const std::uint8_t> bytes) {
  ++changes_;
  const unsigned map = (gc_[6] >> 2) & 3U;
  const std::uint32_t start = window_start[map];
  const std::uint32_t size = window_size[map];
  // Addresses before or after the window are not decoded: those bytes are dropped.
  std::size_t i = linear < start ? std::min<std::size_t>(bytes.size(), start - linear) : 0;
  while (i < bytes.size()) {
    const std::uint32_t address = static_cast<std::uint32_t>(linear + i) - start;
    if (address >= size) return;
    const std::size_t run = std::min<std::size_t>(
        {bytes.size() - i, size - address, vga_plane_size - (address & plane_mask)});
    write_run(address, bytes.subspan(i, run));
    i += run;
  }
}

void Vga::read_block(std::uint32_t linear, std::span<std::uint8_t> bytes) {
  const unsigned map = (gc_[6] >> 2) & 3U;
  const std::uint32_t start = window_start[map];
  const std::uint32_t size = window_size[map];
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint32_t at_linear = static_cast<std::uint32_t>(linear + i);
    if (at_linear < start || at_linear - start >= size) {
      bytes[i++] = 0xFF;  // not decoded
      continue;
    }
    const std::uint32_t address = at_linear - start;
    const std::size_t run = std::min<std::size_t>(
        {bytes.size() - i, size - address, vga_plane_size - (address & plane_mask)});
    read_run(address, bytes.subspan(i, run));
    i += run;
  }
}

void Vga::write_run(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  const bool plain = plain_write();
  const bool chain_4 = bit(seq_[4], 3);
  const bool sequential = !chain_4 && bit(seq_[4], 2);
  const unsigned enabled = seq_[2] & 0x0FU;
  if (!plain || !(chain_4 || sequential)) {
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      write_at(static_cast<std::uint32_t>(address + k), bytes[k]);
    }
    return;
  }
  // The run does not wrap round the planes, so its offsets are address..address + n - 1.
  const std::uint32_t first = address & plane_mask;
  const std::uint8_t* source = bytes.data();
  const std::size_t n = bytes.size();
  if (chain_4) {
    // CPU address a is plane a & 3 at offset a & ~3, which is byte a of the memory.
    std::uint8_t* memory = memory_.data() + first;
    if (enabled == 0x0F) {
      std::memcpy(memory, source, n);
      return;
    }
    for (std::size_t k = 0; k < n; ++k) {
      if (bit(enabled, static_cast<int>((first + k) & 3U))) memory[k] = source[k];
    }
    return;
  }
  for (unsigned p = 0; p < 4; ++p) {
    if (!bit(enabled, static_cast<int>(p))) continue;
    for (std::size_t k = 0; k < n; ++k) at(static_cast<std::uint32_t>(first + k), p) = source[k];
  }
}

void Vga::read_run(std::uint32_t address, std::span<std::uint8_t> bytes) {
  const bool chain_4 = bit(seq_[4], 3);
  const bool odd_even = !chain_4 && (bit(gc_[5], 4) || bit(gc_[6], 1));
  if (bit(gc_[5], 3) || odd_even) {
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      bytes[k] = read_at(static_cast<std::uint32_t>(address + k));
    }
    return;
  }
  const std::uint32_t first = address & plane_mask;
  const std::size_t n = bytes.size();
  std::uint8_t* out = bytes.data();
  const auto last = static_cast<std::uint32_t>(first + n - 1);
  if (chain_4) {
    // CPU address a is byte a of the memory (see write_run).
    std::memcpy(out, memory_.data() + first, n);
    load_latches(last & ~3U);  // every read loads the latches; the last one's stay
    return;
  }
  const unsigned plane = gc_[4] & 3U;
  for (std::size_t k = 0; k < n; ++k) out[k] = at(static_cast<std::uint32_t>(first + k), plane);
  load_latches(last);
}

bool Vga::set_mode(std::uint8_t mode) {
  if (!program_mode(mode)) return false;
  if (!bit(mode, 7)) clear_memory(0, clear_words());
  return true;
}

bool Vga::program_mode(std::uint8_t mode) {
  const auto number = u8(mode & 0x7F);
  if (number != 0x03 && number != 0x13) return false;
  ++changes_;
  const bool text = number == 0x03;
  const VgaModeRegisters& table = text ? mode_03h_registers : mode_13h_registers;

  misc_ = table.misc;
  seq_ = {};
  gc_ = {};
  crtc_ = {};
  attr_ = {};
  std::ranges::copy(table.sequencer, seq_.begin());
  std::ranges::copy(table.graphics, gc_.begin());
  std::ranges::copy(table.crtc, crtc_.begin());
  std::ranges::copy(table.attribute, attr_.begin());
  // The BIOS leaves the palette address source set so the attribute controller displays.
  attr_index_ = 0x20;
  attr_data_next_ = false;
  pel_mask_ = 0xFF;

  const std::array<Rgb6, 256>& palette = text ? text_mode_palette : default_256_colour_palette;
  for (std::size_t i = 0; i < palette.size(); ++i) dac_.set_entry(u8(i), palette[i]);

  if (text) {
    for (std::uint32_t c = 0; c < 256; ++c) {
      for (std::uint32_t row = 0; row < font_bytes_per_glyph; ++row) {
        at(c * font_bytes_per_glyph + row, 2) =
            row < rom_font_height ? rom_font_8x16[c * rom_font_height + row] : std::uint8_t{0};
      }
    }
  }
  mode_ = number;
  return true;
}

std::size_t Vga::clear_words() const {
  return mode_ == 0x03 ? 0x4000 : 0x8000;
}

void Vga::clear_memory(std::size_t first_word, std::size_t end_word) {
  end_word = std::min(end_word, clear_words());
  if (first_word >= end_word) return;
  ++changes_;
  if (mode_ != 0x03) {
    // Word k: offsets 2k and 2k + 1 of the four planes. The offsets of the words that leave the
    // same remainder by 4 stand together (plane_bytes.h): one fill each.
    const auto begin = static_cast<std::uint32_t>(2 * first_word);
    const auto end = static_cast<std::uint32_t>(2 * end_word);
    for (std::uint32_t q = 0; q < 4; ++q) {
      const std::uint32_t from = begin + ((q - begin) & 3U);  // the first offset q mod 4
      if (from >= end) continue;
      const std::uint32_t last = from + ((end - 1 - from) & ~3U);
      std::fill(memory_.begin() + static_cast<std::ptrdiff_t>(vga_byte_index(from, 0)),
                memory_.begin() + static_cast<std::ptrdiff_t>(vga_byte_index(last, 0) + 4),
                std::uint8_t{0});
    }
    return;
  }
  // The BIOS fills B8000..BFFFF with blanks: character 20h in plane 0, attribute 07h in plane 1.
  // As above, the offsets that leave the same remainder by 4 stand together, four bytes apart.
  const auto begin = static_cast<std::uint32_t>(2 * first_word);
  const auto end = static_cast<std::uint32_t>(2 * end_word);
  for (std::uint32_t q = 0; q < 4; ++q) {
    const std::uint32_t from = begin + ((q - begin) & 3U);
    if (from >= end) continue;
    std::uint8_t* byte = memory_.data() + vga_byte_index(from, 0);
    for (std::uint32_t offset = from; offset < end; offset += 4, byte += 4) {
      byte[0] = 0x20;
      byte[1] = 0x07;
    }
  }
}

void Vga::graphics_frame(std::span<std::uint8_t, graphics_width * graphics_height> out) const {
  const unsigned start = (unsigned{crtc_[0x0C]} << 8) | crtc_[0x0D];
  const unsigned line_step = 2U * crtc_[0x13];
  // The CRTC's memory address counter steps once per four pixels; the address mode says how
  // it maps onto plane offsets.
  const int shift = bit(crtc_[0x14], 6) ? 2 : bit(crtc_[0x17], 6) ? 0 : 1;
  std::uint8_t* pixel = out.data();
  for (unsigned y = 0; y < graphics_height; ++y) {
    const unsigned row = start + y * line_step;
    const unsigned first = (row << shift) & plane_mask;
    if (shift == 2 && first + 4 * (graphics_width / 4 - 1) <= plane_mask) {
      // Doubleword mode (mode 13h) within one round of the planes: the row's addresses are
      // multiples of 4, whose four plane bytes are kept in order one after the other, so the
      // row is 320 consecutive bytes of the memory.
      std::memcpy(pixel, memory_.data() + vga_byte_index(first, 0), graphics_width);
      pixel += graphics_width;
      continue;
    }
    for (unsigned x = 0; x < graphics_width; ++x) {
      const unsigned offset = ((row + x / 4) << shift) & plane_mask;
      *pixel++ = at(offset, x & 3U);
    }
  }
}

void Vga::text_frame(std::span<std::uint8_t, text_pixel_width * text_pixel_height> out,
                     std::uint64_t frame) const {
  // Attribute controller: colour plane enable, palette register, then AR14 supplies the top
  // bits of the DAC index (bits 5-4 too when AR10 bit 7 selects it).
  std::array<std::uint8_t, 16> dac_index{};
  for (unsigned colour = 0; colour < 16; ++colour) {
    const std::uint8_t entry = attr_[colour & attr_[0x12] & 0x0FU];
    const unsigned high = (attr_[0x14] & 0x0CU) << 4;
    const unsigned low =
        bit(attr_[0x10], 7) ? ((attr_[0x14] & 0x03U) << 4) | (entry & 0x0FU) : entry & 0x3FU;
    dac_index[colour] = u8(high | low);
  }

  const unsigned cell_height = (crtc_[0x09] & 0x1FU) + 1;
  const unsigned start = (unsigned{crtc_[0x0C]} << 8) | crtc_[0x0D];
  const unsigned row_step = 2U * crtc_[0x13];
  const unsigned cursor = (unsigned{crtc_[0x0E]} << 8) | crtc_[0x0F];
  const unsigned cursor_first = crtc_[0x0A] & 0x1FU;
  const unsigned cursor_last = crtc_[0x0B] & 0x1FU;
  const unsigned phase = text_blink_phase(frame);
  const bool cursor_shown = !bit(crtc_[0x0A], 5) && (phase & 1U) == 0;
  const bool blink_phase_on = (phase & 2U) == 0;
  const bool line_graphics = bit(attr_[0x10], 2);
  const bool blink_enabled = bit(attr_[0x10], 3);
  const unsigned map_a = ((seq_[3] >> 3) & 4U) | ((seq_[3] >> 2) & 3U);
  const unsigned map_b = ((seq_[3] >> 2) & 4U) | (seq_[3] & 3U);

  std::uint8_t* pixel = out.data();
  for (unsigned y = 0; y < text_pixel_height; ++y) {
    const unsigned line = y % cell_height;
    const unsigned row_address = start + (y / cell_height) * row_step;
    const bool cursor_line = cursor_shown && line >= cursor_first && line <= cursor_last;
    for (unsigned column = 0; column < text_columns; ++column) {
      const unsigned address = (row_address + column) & 0xFFFFU;
      const unsigned offset = (address << 1) & plane_mask;  // word mode
      const std::uint8_t character = at(offset, 0);
      const std::uint8_t attribute = at(offset, 1);
      const unsigned background = blink_enabled ? (attribute >> 4) & 7U : attribute >> 4U;
      const bool hidden = blink_enabled && bit(attribute, 7) && !blink_phase_on;
      const unsigned glyph_at =
          font_base(bit(attribute, 3) ? map_a : map_b) + character * font_bytes_per_glyph + line;
      std::uint8_t dots = hidden ? 0 : at(glyph_at & plane_mask, 2);
      // Nine dots: the ninth repeats the eighth for the line-drawing characters.
      const bool line_drawing = line_graphics && character >= 0xC0 && character <= 0xDF;
      bool ninth = line_drawing && (dots & 1U) != 0;
      // The cursor takes the foreground colour even in a blinking cell's off phase.
      if (cursor_line && address == cursor) {
        dots = 0xFF;
        ninth = true;
      }
      const std::uint8_t fg = dac_index[attribute & 0x0FU];
      const std::uint8_t bg = dac_index[background];
      // The first eight dots in one store: each set bit's byte from the foreground.
      const std::uint64_t mask = dot_bytes[dots];
      const std::uint64_t eight = (mask & (fg * every_byte)) | (~mask & (bg * every_byte));
      std::memcpy(pixel, &eight, sizeof eight);
      pixel[8] = ninth ? fg : bg;
      pixel += 9;
    }
  }
}

bool Vga::screen_enabled() const {
  return !bit(seq_[1], 5);
}

}  // namespace pc
