/*
 * Supplies the fixed register sets and DAC palettes for the 80x25 text mode and the 320x200 mode.
 * The palettes are built by constexpr functions during compilation: one helper fills blocks of
 * hues, a second lays out the 256-colour table from listed colours, greys and those blocks, and a
 * third copies that table and replaces its first 64 entries. The register arrays are positional,
 * so an element's place is its register index.
 */
#include "pc/vga_modes.h"

namespace pc {
namespace {

constexpr std::uint8_t u8(int v) {
  return static_cast<std::uint8_t>(v);
}

// Walks blue -> magenta -> red -> yellow -> green -> cyan -> blue in six legs of four steps,
// one component rising or falling through the levels per leg.
constexpr void put_hue_block(std::array<Rgb6, 256>& palette, int first,
                             const std::array<int, 5>& level) {
  const int lo = level[0];
  const int hi = level[4];
  for (int k = 0; k < 4; ++k) {
    // up takes level[0] to level[3] while down takes level[4] to level[1], so a leg stops one step
    // short of its end colour and the next leg's k = 0 supplies it; no corner is stored twice.
    // With levels 0, 16, 31, 47, 63 the first leg gives red 0, 16, 31, 47 and the second opens
    // with red at 63.
    const int up = level[static_cast<std::size_t>(k)];
    const int down = level[static_cast<std::size_t>(4 - k)];
    const std::array<Rgb6, 6> legs = {{
        {u8(up), u8(lo), u8(hi)},    // red rises
        {u8(hi), u8(lo), u8(down)},  // blue falls
        {u8(hi), u8(up), u8(lo)},    // green rises
        {u8(down), u8(hi), u8(lo)},  // red falls
        {u8(lo), u8(hi), u8(up)},    // blue rises
        {u8(lo), u8(down), u8(hi)},  // green falls
    }};
    for (int leg = 0; leg < 6; ++leg) {
      palette[static_cast<std::size_t>(first + leg * 4 + k)] = legs[static_cast<std::size_t>(leg)];
    }
  }
}

constexpr std::array<Rgb6, 256> make_default_256_colour_palette() {
  std::array<Rgb6, 256> palette{};
  constexpr std::array<Rgb6, 16> ega16 = {{{0, 0, 0},
                                           {0, 0, 42},
                                           {0, 42, 0},
                                           {0, 42, 42},
                                           {42, 0, 0},
                                           {42, 0, 42},
                                           {42, 21, 0},
                                           {42, 42, 42},
                                           {21, 21, 21},
                                           {21, 21, 63},
                                           {21, 63, 21},
                                           {21, 63, 63},
                                           {63, 21, 21},
                                           {63, 21, 63},
                                           {63, 63, 21},
                                           {63, 63, 63}}};
  constexpr std::array<int, 16> greys = {0,  5,  8,  11, 14, 17, 20, 24,
                                         28, 32, 36, 40, 45, 50, 56, 63};
  // The rows go in threes that share a peak of 63, 28 or 16. Within a three the floor rises, which
  // makes the hues paler.
  constexpr std::array<std::array<int, 5>, 9> blocks = {{{0, 16, 31, 47, 63},
                                                         {31, 39, 47, 55, 63},
                                                         {45, 49, 54, 58, 63},
                                                         {0, 7, 14, 21, 28},
                                                         {14, 17, 21, 24, 28},
                                                         {20, 22, 24, 26, 28},
                                                         {0, 4, 8, 12, 16},
                                                         {8, 10, 12, 14, 16},
                                                         {11, 12, 13, 15, 16}}};
  for (std::size_t i = 0; i < 16; ++i) {
    palette[i] = ega16[i];
    palette[16 + i] = {u8(greys[i]), u8(greys[i]), u8(greys[i])};
  }
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    // Block 0 starts at entry 32 and block 8 at 224, ending at 247; a tenth block would run past
    // the table.
    put_hue_block(palette, 32 + static_cast<int>(b) * 24, blocks[b]);
  }
  return palette;  // 248..255 stay black
}

// EGA colour i: bits 5..0 are r g b R G B, lower-case the one-third intensity.
constexpr std::array<Rgb6, 256> make_text_mode_palette() {
  std::array<Rgb6, 256> palette = make_default_256_colour_palette();
  const auto component = [](int i, int high_bit, int low_bit) {
    // Both bits set give 63, the six-bit maximum. Colour 14h has bits 4 and 2 set, so it becomes
    // red 42, green 21, blue 0, the same brown as entry 6 of the 256-colour table.
    return u8(42 * ((i >> high_bit) & 1) + 21 * ((i >> low_bit) & 1));
  };
  for (int i = 0; i < 64; ++i) {
    palette[static_cast<std::size_t>(i)] = {component(i, 2, 5), component(i, 1, 4),
                                            component(i, 0, 3)};
  }
  return palette;
}

}  // namespace

// The first sixteen attribute values index text_mode_palette and must stay in step with it: 14h
// and 38h..3Fh pick there the colours that the 256-colour table keeps at 6 and 8..15.
constinit const VgaModeRegisters mode_03h_registers = {
    .misc = 0x67,
    .sequencer = {0x03, 0x00, 0x03, 0x00, 0x02},
    .crtc = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
             0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    .graphics = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    .attribute = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
                  0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
};

// SR04 bit 3 selects chain-4, and the low bits of CR09 hold 1, so each of the 200 rows is shown on
// two scan lines.
constinit const VgaModeRegisters mode_13h_registers = {
    .misc = 0x63,
    .sequencer = {0x03, 0x01, 0x0F, 0x00, 0x0E},
    .crtc = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
             0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    .graphics = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    .attribute = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                  0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00},
};

// constinit guarantees the table is ready before any dynamic initialisation, so static objects
// elsewhere may read it.
constinit const std::array<Rgb6, 256> default_256_colour_palette =
    make_default_256_colour_palette();
constinit const std::array<Rgb6, 256> text_mode_palette = make_text_mode_palette();

}  // namespace pc
