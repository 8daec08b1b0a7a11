#include "pc/vga.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "pc/rom_fonts.h"

namespace pc {
namespace {

constexpr std::uint16_t attribute_port = 0x3C0;
constexpr std::uint16_t attribute_read_port = 0x3C1;
constexpr std::uint16_t sequencer = 0x3C4;
constexpr std::uint16_t graphics = 0x3CE;
constexpr std::uint16_t crtc = 0x3D4;

struct RegisterWrite {
  std::uint16_t index_port;
  std::uint8_t index, value;
};

// The player's register sequences around its font upload.
constexpr std::array<RegisterWrite, 5> font_access_sequence = {{{sequencer, 0x02, 0x04},
                                                                {sequencer, 0x04, 0x07},
                                                                {graphics, 0x05, 0x00},
                                                                {graphics, 0x06, 0x04},
                                                                {graphics, 0x04, 0x02}}};
constexpr std::array<RegisterWrite, 5> text_access_sequence = {{{sequencer, 0x02, 0x03},
                                                                {sequencer, 0x04, 0x03},
                                                                {graphics, 0x05, 0x10},
                                                                {graphics, 0x06, 0x0E},
                                                                {graphics, 0x04, 0x00}}};

using TextFrame = std::array<std::uint8_t, text_pixel_width * text_pixel_height>;
using GraphicsFrame = std::array<std::uint8_t, graphics_width * graphics_height>;

class VgaTest : public ::testing::Test {
 protected:
  void set(std::uint16_t index_port, std::uint8_t index, std::uint8_t value) {
    vga.out8(index_port, index);
    vga.out8(static_cast<std::uint16_t>(index_port + 1), value);
  }
  std::uint8_t get(std::uint16_t index_port, std::uint8_t index) {
    vga.out8(index_port, index);
    return vga.in8(static_cast<std::uint16_t>(index_port + 1));
  }
  void set_attribute(std::uint8_t index, std::uint8_t value) {
    vga.reset_attribute_flip_flop();
    vga.out8(attribute_port, static_cast<std::uint8_t>(index | 0x20));
    vga.out8(attribute_port, value);
  }
  template <std::size_t N>
  void run(const std::array<RegisterWrite, N>& writes) {
    for (const RegisterWrite& w : writes) set(w.index_port, w.index, w.value);
  }

  // Text mode: a character cell written straight into planes 0/1, with a glyph of its own.
  void put_cell(int row, int column, std::uint8_t character, std::uint8_t attribute) {
    const auto at = static_cast<std::size_t>(2 * (row * text_columns + column));
    vga.plane(0)[at] = character;
    vga.plane(1)[at] = attribute;
  }
  void put_glyph(std::uint8_t character, std::uint8_t row_bits) {
    std::fill_n(vga.plane(2).begin() + 32 * character, 16, row_bits);
  }
  const TextFrame& render_text(std::uint64_t frame_number = 0) {
    vga.text_frame(*text, frame_number);
    return *text;
  }
  static std::uint8_t dot(const TextFrame& f, int row, int column, int line, int d) {
    return f[static_cast<std::size_t>((row * 16 + line) * text_pixel_width + column * 9 + d)];
  }
  const GraphicsFrame& render_graphics() {
    vga.graphics_frame(*pixels);
    return *pixels;
  }
  static std::uint8_t pixel(const GraphicsFrame& f, int x, int y) {
    return f[static_cast<std::size_t>(y * graphics_width + x)];
  }

  Vga vga;
  std::unique_ptr<TextFrame> text = std::make_unique<TextFrame>();
  std::unique_ptr<GraphicsFrame> pixels = std::make_unique<GraphicsFrame>();
};

// --- Registers and ports --------------------------------------------------------------------

TEST_F(VgaTest, ModeSetProgramsTheIbmRegisterValues) {
  struct Case {
    std::uint8_t mode;
    std::uint16_t index_port;  // 0: the attribute controller
    std::uint8_t index, value;
  };
  const Case cases[] = {
      {0x03, sequencer, 0x01, 0x00}, {0x03, sequencer, 0x04, 0x02}, {0x03, graphics, 0x05, 0x10},
      {0x03, graphics, 0x06, 0x0E},  {0x03, crtc, 0x09, 0x4F},      {0x03, crtc, 0x0A, 0x0D},
      {0x03, crtc, 0x0B, 0x0E},      {0x03, crtc, 0x13, 0x28},      {0x03, crtc, 0x17, 0xA3},
      {0x03, 0, 0x06, 0x14},         {0x03, 0, 0x08, 0x38},         {0x03, 0, 0x10, 0x0C},
      {0x03, 0, 0x13, 0x08},         {0x13, sequencer, 0x01, 0x01}, {0x13, sequencer, 0x02, 0x0F},
      {0x13, sequencer, 0x04, 0x0E}, {0x13, graphics, 0x05, 0x40},  {0x13, graphics, 0x06, 0x05},
      {0x13, graphics, 0x07, 0x0F},  {0x13, crtc, 0x09, 0x41},      {0x13, crtc, 0x14, 0x40},
      {0x13, crtc, 0x17, 0xA3},      {0x13, 0, 0x06, 0x06},         {0x13, 0, 0x10, 0x41},
      {0x13, 0, 0x13, 0x00},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(vga.set_mode(c.mode));
    std::uint8_t actual = 0;
    if (c.index_port == 0) {
      vga.reset_attribute_flip_flop();
      vga.out8(attribute_port, static_cast<std::uint8_t>(0x20 | c.index));
      actual = vga.in8(attribute_read_port);
    } else {
      actual = get(c.index_port, c.index);
    }
    EXPECT_EQ(actual, c.value) << "mode " << int{c.mode} << " port " << c.index_port << " index "
                               << int{c.index};
  }
  vga.set_mode(0x03);
  EXPECT_EQ(vga.in8(0x3CC), 0x67);
  vga.set_mode(0x13);
  EXPECT_EQ(vga.in8(0x3CC), 0x63);
}

TEST_F(VgaTest, ModeSetsLeaveTheDisplayOn) {
  for (const int mode : {0x03, 0x13}) {
    set(sequencer, 0x01, 0x20);
    vga.out8(attribute_port, 0x00);  // palette address source off, flip-flop left at data
    ASSERT_FALSE(vga.screen_enabled());
    vga.set_mode(static_cast<std::uint8_t>(mode));
    EXPECT_TRUE(vga.screen_enabled()) << mode;
    EXPECT_EQ(vga.sequencer(1) & 0x20, 0) << mode;
    EXPECT_EQ(vga.in8(attribute_port) & 0x20, 0x20) << mode;
    vga.out8(attribute_port, 0x31);  // an index: the mode set reset the flip-flop
    vga.out8(attribute_port, 0x09);
    EXPECT_EQ(vga.attribute(0x11), 0x09) << mode;
  }
}

TEST_F(VgaTest, UnsupportedModesAreRefusedAndChangeNothing) {
  vga.set_mode(0x13);
  vga.plane(0)[0] = 0x5A;
  for (const int mode : {0x00, 0x01, 0x12, 0x92, 0x7F}) {
    EXPECT_FALSE(vga.set_mode(static_cast<std::uint8_t>(mode))) << mode;
  }
  EXPECT_EQ(vga.mode(), 0x13);
  EXPECT_EQ(vga.graphics(5), 0x40);
  EXPECT_EQ(vga.plane(0)[0], 0x5A);
}

TEST_F(VgaTest, AttributePortAlternatesBetweenIndexAndData) {
  vga.reset_attribute_flip_flop();
  vga.out8(attribute_port, 0x31);
  vga.out8(attribute_port, 0x07);
  vga.out8(attribute_port, 0x22);
  vga.out8(attribute_port, 0x15);
  EXPECT_EQ(vga.attribute(0x11), 0x07);
  EXPECT_EQ(vga.attribute(0x02), 0x15);
  EXPECT_EQ(vga.in8(attribute_port), 0x22);  // index with the palette address source bit
  EXPECT_EQ(vga.in8(attribute_read_port), 0x15);
  EXPECT_EQ(vga.in8(attribute_read_port), 0x15);  // reading data does not flip the flip-flop
}

TEST_F(VgaTest, FlipFlopResetMakesTheNextWriteAnIndex) {
  vga.reset_attribute_flip_flop();
  vga.out8(attribute_port, 0x32);  // index 12h, data pending
  vga.reset_attribute_flip_flop();
  vga.out8(attribute_port, 0x33);
  vga.out8(attribute_port, 0x05);
  EXPECT_EQ(vga.attribute(0x13), 0x05);
  EXPECT_EQ(vga.attribute(0x12), 0x0F);  // as mode 03h left it
}

TEST_F(VgaTest, IndexedDataPortsReadBack) {
  struct Case {
    std::uint16_t index_port;
    std::uint8_t index, value;
  };
  for (const Case c :
       {Case{sequencer, 0x03, 0x24}, Case{graphics, 0x08, 0x81}, Case{graphics, 0x00, 0x0A},
        Case{crtc, 0x0C, 0x12}, Case{crtc, 0x13, 0x50}}) {
    set(c.index_port, c.index, c.value);
    EXPECT_EQ(vga.in8(c.index_port), c.index);
    EXPECT_EQ(vga.in8(static_cast<std::uint16_t>(c.index_port + 1)), c.value);
  }
  vga.out8(0x3C6, 0x0F);
  EXPECT_EQ(vga.in8(0x3C6), 0x0F);
}

TEST_F(VgaTest, CrtcProtectBitGuardsTheTimingRegisters) {
  // Mode 03h leaves CR11 bit 7 set: CR00..CR07 refuse writes, except CR07 bit 4.
  set(crtc, 0x00, 0x12);
  set(crtc, 0x07, 0x00);
  set(crtc, 0x0A, 0x20);
  EXPECT_EQ(vga.crtc(0x00), 0x5F);
  EXPECT_EQ(vga.crtc(0x07), 0x0F);
  EXPECT_EQ(vga.crtc(0x0A), 0x20);
  set(crtc, 0x11, 0x0E);
  set(crtc, 0x00, 0x12);
  EXPECT_EQ(vga.crtc(0x00), 0x12);
}

TEST_F(VgaTest, DacPortsReachTheDac) {
  vga.out8(0x3C8, 0x40);
  vga.out8(0x3C9, 1);
  vga.out8(0x3C9, 2);
  vga.out8(0x3C9, 3);
  EXPECT_EQ(vga.dac().entry(0x40), (Rgb6{1, 2, 3}));
  vga.out8(0x3C7, 0x40);
  EXPECT_EQ(vga.in8(0x3C7), 3);
  EXPECT_EQ(vga.in8(0x3C9), 1);
}

// --- Default palettes -----------------------------------------------------------------------

TEST_F(VgaTest, DefaultPalettes) {
  struct Case {
    std::uint8_t mode, index;
    Rgb6 colour;
  };
  const Case cases[] = {
      {0x03, 0x00, {0, 0, 0}},    {0x03, 0x01, {0, 0, 42}},   {0x03, 0x07, {42, 42, 42}},
      {0x03, 0x14, {42, 21, 0}},  {0x03, 0x38, {21, 21, 21}}, {0x03, 0x3F, {63, 63, 63}},
      {0x03, 0x3C, {63, 21, 21}}, {0x03, 0x06, {42, 42, 0}},  {0x13, 0x06, {42, 21, 0}},
      {0x13, 0x09, {21, 21, 63}}, {0x13, 16, {0, 0, 0}},      {0x13, 24, {28, 28, 28}},
      {0x13, 31, {63, 63, 63}},   {0x13, 32, {0, 0, 63}},     {0x13, 35, {47, 0, 63}},
      {0x13, 40, {63, 0, 0}},     {0x13, 44, {63, 63, 0}},    {0x13, 48, {0, 63, 0}},
      {0x13, 52, {0, 63, 63}},    {0x13, 55, {0, 16, 63}},    {0x13, 56, {31, 31, 63}},
      {0x13, 80, {45, 45, 63}},   {0x13, 104, {0, 0, 28}},    {0x13, 176, {0, 0, 16}},
      {0x13, 247, {11, 12, 16}},  {0x13, 248, {0, 0, 0}},     {0x13, 255, {0, 0, 0}},
      {0x03, 40, {21, 0, 21}},    {0x03, 64, {63, 31, 31}},   {0x03, 247, {11, 12, 16}},
  };
  for (const Case& c : cases) {
    vga.set_mode(c.mode);
    const Rgb6 e = vga.dac().entry(c.index);
    EXPECT_EQ(e, c.colour) << "mode " << int{c.mode} << " entry " << int{c.index} << " is "
                           << int{e.red} << "," << int{e.green} << "," << int{e.blue};
  }
}

TEST_F(VgaTest, TextPaletteFollowsTheEgaBitLayout) {
  // Each EGA bit alone: r g b are the one-third components, R G B the two-thirds ones.
  const std::array<Rgb6, 6> single_bits = {
      {{0, 0, 42}, {0, 42, 0}, {42, 0, 0}, {0, 0, 21}, {0, 21, 0}, {21, 0, 0}}};
  vga.set_mode(0x03);
  for (std::size_t b = 0; b < single_bits.size(); ++b) {
    EXPECT_EQ(vga.dac().entry(static_cast<std::uint8_t>(1U << b)), single_bits[b]) << b;
  }
}

// --- Mode set memory effects ----------------------------------------------------------------

TEST_F(VgaTest, ModeSetClearsVideoMemoryUnlessBit7IsSet) {
  struct Case {
    std::uint8_t mode;
    bool cleared;
  };
  for (const Case c : {Case{0x03, true}, Case{0x83, false}, Case{0x13, true}, Case{0x93, false}}) {
    for (int p = 0; p < 4; ++p) std::ranges::fill(vga.plane(p), 0xAA);
    ASSERT_TRUE(vga.set_mode(c.mode));
    EXPECT_EQ(vga.mode(), c.mode & 0x7F);
    const bool text_mode = (c.mode & 0x7F) == 0x03;
    for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{4000},
                                 std::size_t{0x7FFE}, std::size_t{0x7FFF}}) {
      const std::uint8_t char_byte = c.cleared ? (text_mode ? 0x20 : 0x00) : 0xAA;
      const std::uint8_t attr_byte = c.cleared ? (text_mode ? 0x07 : 0x00) : 0xAA;
      EXPECT_EQ(vga.plane(0)[at], char_byte) << int{c.mode} << " @" << at;
      EXPECT_EQ(vga.plane(1)[at], attr_byte) << int{c.mode} << " @" << at;
    }
    if (!text_mode) {
      const std::uint8_t expected = c.cleared ? 0x00 : 0xAA;
      for (int p = 0; p < 4; ++p) {
        EXPECT_TRUE(
            std::ranges::all_of(vga.plane(p), [&](std::uint8_t v) { return v == expected; }))
            << int{c.mode} << " plane " << p;
      }
    }
  }
}

TEST_F(VgaTest, Mode03hLoadsThe8x16FontIntoPlane2) {
  std::ranges::fill(vga.plane(2), 0xAA);
  vga.set_mode(0x83);  // the font is loaded even when memory is kept
  const auto plane2 = vga.plane(2);
  for (std::size_t c = 0; c < 256; ++c) {
    for (std::size_t row = 0; row < 32; ++row) {
      const std::uint8_t expected = row < 16 ? rom_font_8x16[c * 16 + row] : 0;
      ASSERT_EQ(plane2[c * 32 + row], expected) << "char " << c << " row " << row;
    }
  }
}

// --- CPU memory access ----------------------------------------------------------------------

TEST_F(VgaTest, WindowFollowsTheMemoryMapField) {
  struct Case {
    std::uint8_t gr06;
    std::uint32_t first, end;
  };
  for (const Case c : {Case{0x00, 0xA0000, 0xC0000}, Case{0x04, 0xA0000, 0xB0000},
                       Case{0x08, 0xB0000, 0xB8000}, Case{0x0C, 0xB8000, 0xC0000}}) {
    set(graphics, 0x06, c.gr06);
    for (const std::uint32_t a :
         {0x9FFFFU, 0xA0000U, 0xAFFFFU, 0xB0000U, 0xB7FFFU, 0xB8000U, 0xBFFFFU, 0xC0000U}) {
      EXPECT_EQ(vga.decodes(a), a >= c.first && a < c.end) << int{c.gr06} << " " << std::hex << a;
    }
  }
}

TEST_F(VgaTest, UndecodedAddressesReadFFAndDropWrites) {
  vga.set_mode(0x13);  // A0000..AFFFF
  vga.write_memory(0xB8000, 0x12);
  EXPECT_EQ(vga.read_memory(0xB8000), 0xFF);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(vga.plane(p)[0x8000], 0) << p;
}

TEST_F(VgaTest, Mode13hPixelsScanOutWhereTheyWereWritten) {
  vga.set_mode(0x13);
  struct Case {
    int x, y;
    std::uint8_t value;
  };
  const Case cases[] = {{0, 0, 1},     {1, 0, 2},      {2, 0, 3},     {3, 0, 4},
                        {4, 0, 5},     {319, 0, 6},    {0, 1, 7},     {123, 77, 8},
                        {318, 199, 9}, {319, 199, 10}, {160, 100, 11}};
  for (const Case& c : cases) {
    vga.write_memory(static_cast<std::uint32_t>(0xA0000 + c.y * 320 + c.x), c.value);
  }
  const GraphicsFrame& f = render_graphics();
  for (const Case& c : cases) {
    EXPECT_EQ(pixel(f, c.x, c.y), c.value) << c.x << "," << c.y;
    const auto p = static_cast<std::uint32_t>(c.y * 320 + c.x);
    EXPECT_EQ(vga.plane(static_cast<int>(p & 3))[p & ~3U], c.value) << c.x << "," << c.y;
    EXPECT_EQ(vga.read_memory(0xA0000 + p), c.value) << c.x << "," << c.y;
  }
  EXPECT_EQ(std::ranges::count_if(f, [](std::uint8_t v) { return v != 0; }), std::ssize(cases));
}

TEST_F(VgaTest, Mode13hScanOutStartsAtTheCrtcStartAddress) {
  vga.set_mode(0x13);
  vga.write_memory(0xA0000 + 320 + 5, 0x42);
  set(crtc, 0x0C, 0x00);
  set(crtc, 0x0D, 80);  // doubleword units: one 320-pixel line
  EXPECT_EQ(pixel(render_graphics(), 5, 0), 0x42);
}

TEST_F(VgaTest, UnchainedByteModeScansPlanesAtConsecutiveOffsets) {
  vga.set_mode(0x13);
  set(sequencer, 0x04, 0x06);  // chain-4 off
  set(crtc, 0x14, 0x00);       // doubleword mode off
  set(crtc, 0x17, 0xE3);       // byte mode
  const int x = 37;
  const int y = 150;
  set(sequencer, 0x02, static_cast<std::uint8_t>(1 << (x & 3)));
  vga.write_memory(static_cast<std::uint32_t>(0xA0000 + y * 80 + x / 4), 0x77);
  EXPECT_EQ(vga.plane(x & 3)[static_cast<std::size_t>(y * 80 + x / 4)], 0x77);
  const GraphicsFrame& f = render_graphics();
  EXPECT_EQ(pixel(f, x, y), 0x77);
  EXPECT_EQ(std::ranges::count(f, 0x77), 1);
}

TEST_F(VgaTest, GraphicsScanOutFollowsTheCrtcAddressingForAnyRegisterState) {
  // Random plane bytes, and register states around the BIOS's mode 13h (start address 0,
  // offset 40, doubleword mode): other start addresses, offsets and address modes, near and
  // across the end of the planes. Pixel (x, y) is plane x mod 4 at the CRTC's address
  // start + y x 2 x offset + x / 4, shifted left by 2 in doubleword mode, by 1 in word mode, not
  // at all in byte mode, modulo 64 KiB.
  std::mt19937 random(13);
  for (std::uint32_t offset = 0; offset < vga_plane_size; ++offset) {
    for (int p = 0; p < 4; ++p) {
      vga.plane(p)[offset] = static_cast<std::uint8_t>(random());
    }
  }
  struct State {
    unsigned start;
    std::uint8_t offset, cr14, cr17;
  };
  std::vector<State> states{{0, 40, 0x40, 0xA3},      {80, 40, 0x40, 0xA3},
                            {0x3FB0, 40, 0x40, 0xA3}, {0x3FB1, 40, 0x40, 0xA3},
                            {0x3FFF, 40, 0x40, 0xA3}, {0xFFF0, 40, 0x40, 0xA3},
                            {0, 80, 0x40, 0xA3},      {0, 40, 0x00, 0xA3},
                            {0, 40, 0x00, 0xE3},      {0x1234, 255, 0x40, 0xE3}};
  for (int i = 0; i < 40; ++i) {
    const std::uint8_t mode = static_cast<std::uint8_t>(random() % 3);
    states.push_back({static_cast<unsigned>(random() & 0xFFFF), static_cast<std::uint8_t>(random()),
                      static_cast<std::uint8_t>(mode == 0 ? 0x40 : 0x00),
                      static_cast<std::uint8_t>(mode == 2 ? 0xE3 : 0xA3)});
  }
  for (const State& s : states) {
    set(crtc, 0x0C, static_cast<std::uint8_t>(s.start >> 8));
    set(crtc, 0x0D, static_cast<std::uint8_t>(s.start));
    set(crtc, 0x13, s.offset);
    set(crtc, 0x14, s.cr14);
    set(crtc, 0x17, s.cr17);
    const int shift = (s.cr14 & 0x40) != 0 ? 2 : (s.cr17 & 0x40) != 0 ? 0 : 1;
    const GraphicsFrame& f = render_graphics();
    int wrong = 0;
    for (int y = 0; y < graphics_height; ++y) {
      for (int x = 0; x < graphics_width; ++x) {
        const unsigned address =
            s.start + static_cast<unsigned>(y) * 2U * s.offset + static_cast<unsigned>(x) / 4;
        const std::uint8_t want = vga.plane(x & 3)[(address << shift) & 0xFFFF];
        if (pixel(f, x, y) != want && wrong++ < 3) {
          ADD_FAILURE() << "start " << s.start << " offset " << int{s.offset} << " shift " << shift
                        << ": pixel " << x << "," << y;
        }
      }
    }
  }
}

TEST_F(VgaTest, ChainFourWritesStillObeyTheMapMask) {
  vga.set_mode(0x13);
  set(sequencer, 0x02, 0x01);
  vga.write_memory(0xA0001, 0x11);  // plane 1: masked off
  vga.write_memory(0xA0004, 0x22);  // plane 0, offset 4
  EXPECT_EQ(vga.plane(1)[0], 0);
  EXPECT_EQ(vga.plane(0)[4], 0x22);
}

TEST_F(VgaTest, FontAccessSequenceExposesPlane2Sequentially) {
  vga.set_mode(0x03);
  std::array<std::vector<std::uint8_t>, 4> before;
  for (std::size_t p = 0; p < 4; ++p) {
    before[p].assign(vga.plane(static_cast<int>(p)).begin(), vga.plane(static_cast<int>(p)).end());
  }
  run(font_access_sequence);

  for (const std::uint32_t i : {0x0000U, 0x0001U, 0x0002U, 0x0003U, 0x1001U, 0xFFFFU}) {
    const auto value = static_cast<std::uint8_t>(0x80 + (i & 0x3F));
    vga.write_memory(0xA0000 + i, value);
    EXPECT_EQ(vga.plane(2)[i], value) << i;
    EXPECT_EQ(vga.read_memory(0xA0000 + i), value) << i;
    before[2][i] = value;
  }
  for (std::size_t i : {std::size_t{32 * 'A'}, std::size_t{32 * 'A' + 5}}) {
    EXPECT_EQ(vga.read_memory(static_cast<std::uint32_t>(0xA0000 + i)),
              rom_font_8x16[16 * 'A' + i % 32])
        << i;
  }
  vga.write_memory(0xB8000, 0x99);  // outside A0000..AFFFF now
  for (int p = 0; p < 4; ++p) {
    EXPECT_TRUE(std::ranges::equal(vga.plane(p), before[static_cast<std::size_t>(p)]))
        << "plane " << p;
  }
}

TEST_F(VgaTest, TextAccessSequenceRestoresOddEvenTextAccess) {
  vga.set_mode(0x03);
  run(font_access_sequence);
  vga.write_memory(0xA0000 + 32 * 'A', 0x3C);
  run(text_access_sequence);

  const std::vector<std::uint8_t> plane2(vga.plane(2).begin(), vga.plane(2).end());
  const std::vector<std::uint8_t> plane3(vga.plane(3).begin(), vga.plane(3).end());
  EXPECT_EQ(plane2[32 * 'A'], 0x3C);
  struct Case {
    std::uint32_t cell;
    std::uint8_t character, attribute;
  };
  const Case cases[] = {{0, 'H', 0x1F}, {1, 'i', 0x4E}, {1999, '!', 0x70}, {16383, 'z', 0x07}};
  for (const Case& c : cases) {
    vga.write_memory(0xB8000 + 2 * c.cell, c.character);
    vga.write_memory(0xB8000 + 2 * c.cell + 1, c.attribute);
  }
  for (const Case& c : cases) {
    EXPECT_EQ(vga.plane(0)[2 * c.cell], c.character) << c.cell;
    EXPECT_EQ(vga.plane(1)[2 * c.cell], c.attribute) << c.cell;
    EXPECT_EQ(vga.plane(0)[2 * c.cell + 1], 0x20) << c.cell;  // odd offsets untouched
    EXPECT_EQ(vga.read_memory(0xB8000 + 2 * c.cell), c.character) << c.cell;
    EXPECT_EQ(vga.read_memory(0xB8000 + 2 * c.cell + 1), c.attribute) << c.cell;
  }
  EXPECT_TRUE(std::ranges::equal(vga.plane(2), plane2));
  EXPECT_TRUE(std::ranges::equal(vga.plane(3), plane3));
  EXPECT_FALSE(vga.decodes(0xA0000));
}

TEST_F(VgaTest, OddEvenWritesObeyTheMapMask) {
  struct Case {
    std::uint8_t map_mask;
    std::uint32_t address;
    std::array<bool, 4> written;  // plane k changed at offset 0
  };
  const Case cases[] = {
      {0x03, 0xB8000, {true, false, false, false}},  {0x03, 0xB8001, {false, true, false, false}},
      {0x01, 0xB8001, {false, false, false, false}}, {0x0F, 0xB8000, {true, false, true, false}},
      {0x0F, 0xB8001, {false, true, false, true}},   {0x0C, 0xB8001, {false, false, false, true}}};
  for (const Case& c : cases) {
    vga.set_mode(0x03);
    for (int p = 0; p < 4; ++p) vga.plane(p)[0] = 0x11;
    set(sequencer, 0x02, c.map_mask);
    vga.write_memory(c.address, 0x5C);
    for (int p = 0; p < 4; ++p) {
      EXPECT_EQ(vga.plane(p)[0], c.written[static_cast<std::size_t>(p)] ? 0x5C : 0x11)
          << "map mask " << int{c.map_mask} << " address " << std::hex << c.address << " plane "
          << p;
    }
    EXPECT_EQ(vga.plane(0)[1], 0x20);  // never the odd offset
  }
}

TEST_F(VgaTest, OddEvenReadsTakeThePlanePairFromReadMapSelect) {
  vga.set_mode(0x03);
  for (int p = 0; p < 4; ++p) vga.plane(p)[0x10] = static_cast<std::uint8_t>(0xA0 + p);
  set(graphics, 0x04, 0x02);
  EXPECT_EQ(vga.read_memory(0xB8010), 0xA2);
  EXPECT_EQ(vga.read_memory(0xB8011), 0xA3);
  set(graphics, 0x04, 0x00);
  EXPECT_EQ(vga.read_memory(0xB8010), 0xA0);
  EXPECT_EQ(vga.read_memory(0xB8011), 0xA1);
}

// Sequential planar access from mode 13h with chain-4 off: the graphics controller's write
// path, checked against bytes worked out by hand. Latches come from offset 0x100; the write
// goes to offset 0x200, whose old contents must not matter.
TEST_F(VgaTest, WriteModes) {
  struct Case {
    const char* name;
    std::uint8_t gr00, gr01, gr03, gr05, gr08;
    std::array<std::uint8_t, 4> latched;
    std::uint8_t value;
    std::array<std::uint8_t, 4> expected;
  };
  const Case cases[] = {
      {"mode 0 plain", 0, 0, 0, 0, 0xFF, {1, 2, 3, 4}, 0x5A, {0x5A, 0x5A, 0x5A, 0x5A}},
      {"mode 0 bit mask",
       0,
       0,
       0,
       0,
       0x0F,
       {0xF0, 0xAA, 0x00, 0xFF},
       0x33,
       {0xF3, 0xA3, 0x03, 0xF3}},
      {"mode 0 set/reset", 0x01, 0x05, 0, 0, 0xFF, {0, 0, 0, 0}, 0x3C, {0xFF, 0x3C, 0x00, 0x3C}},
      {"mode 0 rotate", 0, 0, 0x04, 0, 0xFF, {0, 0, 0, 0}, 0x12, {0x21, 0x21, 0x21, 0x21}},
      {"mode 0 and", 0, 0, 0x08, 0, 0xFF, {0xF0, 0x0F, 0xFF, 0x00}, 0x3C, {0x30, 0x0C, 0x3C, 0x00}},
      {"mode 0 or", 0, 0, 0x10, 0, 0xFF, {0xF0, 0x0F, 0xFF, 0x00}, 0x3C, {0xFC, 0x3F, 0xFF, 0x3C}},
      {"mode 0 xor", 0, 0, 0x18, 0, 0xFF, {0xF0, 0x0F, 0xFF, 0x00}, 0x3C, {0xCC, 0x33, 0xC3, 0x3C}},
      {"mode 1 copies latches", 0, 0, 0x18, 1, 0x00, {1, 2, 3, 4}, 0xEE, {1, 2, 3, 4}},
      {"mode 2", 0, 0, 0, 2, 0xFF, {0x11, 0x22, 0x33, 0x44}, 0x05, {0xFF, 0x00, 0xFF, 0x00}},
      {"mode 2 bit mask",
       0,
       0,
       0,
       2,
       0x81,
       {0x11, 0x22, 0x33, 0x44},
       0x05,
       {0x91, 0x22, 0xB3, 0x44}},
      {"mode 3", 0x06, 0, 0, 3, 0x3C, {0x00, 0x00, 0xFF, 0xFF}, 0xF0, {0x00, 0x30, 0xFF, 0xCF}},
  };
  for (const Case& c : cases) {
    vga.set_mode(0x13);
    set(sequencer, 0x04, 0x06);
    for (int p = 0; p < 4; ++p) {
      vga.plane(p)[0x100] = c.latched[static_cast<std::size_t>(p)];
      vga.plane(p)[0x200] = 0x99;
    }
    vga.read_memory(0xA0100);
    set(graphics, 0x00, c.gr00);
    set(graphics, 0x01, c.gr01);
    set(graphics, 0x03, c.gr03);
    set(graphics, 0x05, c.gr05);
    set(graphics, 0x08, c.gr08);
    vga.write_memory(0xA0200, c.value);
    for (int p = 0; p < 4; ++p) {
      EXPECT_EQ(vga.plane(p)[0x200], c.expected[static_cast<std::size_t>(p)])
          << c.name << ", plane " << p;
    }
  }
}

TEST_F(VgaTest, ReadModes) {
  struct Case {
    const char* name;
    std::uint8_t gr02, gr04, gr05, gr07, expected;
  };
  // Planes at the address: F0 CC AA 00.
  const Case cases[] = {
      {"map select 0", 0, 0, 0x00, 0, 0xF0},
      {"map select 2", 0, 2, 0x00, 0, 0xAA},
      {"compare colour 3, all planes", 0x03, 0, 0x08, 0x0F, 0x40},
      {"compare colour 3, planes 0 and 1", 0x03, 0, 0x08, 0x03, 0xC0},
      {"compare, no plane cared for", 0x03, 0, 0x08, 0x00, 0xFF},
      {"compare colour 0, plane 3", 0x00, 0, 0x08, 0x08, 0xFF},
  };
  for (const Case& c : cases) {
    vga.set_mode(0x13);
    set(sequencer, 0x04, 0x06);
    const std::array<std::uint8_t, 4> bytes = {0xF0, 0xCC, 0xAA, 0x00};
    for (int p = 0; p < 4; ++p) vga.plane(p)[0x30] = bytes[static_cast<std::size_t>(p)];
    set(graphics, 0x02, c.gr02);
    set(graphics, 0x04, c.gr04);
    set(graphics, 0x05, c.gr05);
    set(graphics, 0x07, c.gr07);
    EXPECT_EQ(vga.read_memory(0xA0030), c.expected) << c.name;
  }
}

// --- Text scan-out --------------------------------------------------------------------------

TEST_F(VgaTest, TextFrameDrawsTheLoadedFontThroughTheAttributeController) {
  vga.set_mode(0x03);
  put_cell(2, 5, 'A', 0x1F);
  const TextFrame& f = render_text(8);  // cursor blink off phase
  // Attribute 1Fh: white (AR0F = 3Fh) on blue (AR01 = 01h).
  for (int line = 0; line < 16; ++line) {
    const std::uint8_t bits = rom_font_8x16[static_cast<std::size_t>(16 * 'A' + line)];
    for (int d = 0; d < 8; ++d) {
      const std::uint8_t expected = ((bits >> (7 - d)) & 1) != 0 ? 0x3F : 0x01;
      ASSERT_EQ(dot(f, 2, 5, line, d), expected) << "line " << line << " dot " << d;
    }
    ASSERT_EQ(dot(f, 2, 5, line, 8), 0x01) << "line " << line;
  }
  // A blank cell beside it: 07h on 00h gives background 0 throughout.
  for (int line = 0; line < 16; ++line) {
    for (int d = 0; d < 9; ++d) ASSERT_EQ(dot(f, 2, 6, line, d), 0x00);
  }
  EXPECT_TRUE(std::ranges::any_of(rom_font_8x16.begin() + 16 * 'A',
                                  rom_font_8x16.begin() + 16 * 'A' + 16,
                                  [](std::uint8_t b) { return b != 0; }));
}

TEST_F(VgaTest, NinthDotRepeatsTheEighthOnlyForLineGraphics) {
  struct Case {
    std::uint8_t character, ar10;
    bool repeated;
  };
  const Case cases[] = {{0xC4, 0x0C, true},  {0xC0, 0x0C, true},  {0xDF, 0x0C, true},
                        {0xBF, 0x0C, false}, {0xE0, 0x0C, false}, {'A', 0x0C, false},
                        {0xC4, 0x08, false}};
  for (const Case& c : cases) {
    vga.set_mode(0x03);
    set_attribute(0x10, c.ar10);
    put_glyph(c.character, 0x01);  // only the eighth dot lit
    put_cell(4, 10, c.character, 0x1E);
    const TextFrame& f = render_text(8);
    EXPECT_EQ(dot(f, 4, 10, 0, 7), 0x3E) << int{c.character};
    EXPECT_EQ(dot(f, 4, 10, 0, 8), c.repeated ? 0x3E : 0x01) << int{c.character};
  }
}

TEST_F(VgaTest, BlinkingAttribute) {
  struct Case {
    std::uint8_t ar10, attribute;
    std::uint64_t frame;
    bool glyph_shown;
    std::uint8_t background;
  };
  const Case cases[] = {
      {0x0C, 0x9F, 0, true, 0x01},    // blink enabled: background loses bit 3
      {0x0C, 0x9F, 15, true, 0x01},   //
      {0x0C, 0x9F, 16, false, 0x01},  // off phase: only background
      {0x0C, 0x9F, 32, true, 0x01},   //
      {0x0C, 0x1F, 16, true, 0x01},   // no blink bit
      {0x04, 0x9F, 16, true, 0x39},   // blink disabled: intense background 9 (AR09 = 39h)
  };
  for (const Case& c : cases) {
    vga.set_mode(0x03);
    set_attribute(0x10, c.ar10);
    put_glyph(0x01, 0xF0);
    put_cell(7, 20, 0x01, c.attribute);
    const TextFrame& f = render_text(c.frame);
    const std::uint8_t lit = c.glyph_shown ? 0x3F : c.background;
    EXPECT_EQ(dot(f, 7, 20, 3, 0), lit) << int{c.attribute} << " frame " << c.frame;
    EXPECT_EQ(dot(f, 7, 20, 3, 7), c.background) << int{c.attribute} << " frame " << c.frame;
  }
}

TEST_F(VgaTest, Cursor) {
  struct Case {
    std::uint8_t cr0a, cr0b;
    std::uint64_t frame;
    int first_line, last_line;  // last < first: no cursor
  };
  const Case cases[] = {
      {0x0D, 0x0E, 0, 13, 14},  {0x0D, 0x0E, 7, 13, 14}, {0x0D, 0x0E, 8, 1, 0},
      {0x0D, 0x0E, 16, 13, 14}, {0x2D, 0x0E, 0, 1, 0},   {0x00, 0x0F, 0, 0, 15},
      {0x06, 0x03, 0, 1, 0},
  };
  const int row = 3;
  const int column = 10;
  for (const Case& c : cases) {
    vga.set_mode(0x03);
    const auto position = static_cast<std::uint16_t>(row * 80 + column);
    set(crtc, 0x0E, static_cast<std::uint8_t>(position >> 8));
    set(crtc, 0x0F, static_cast<std::uint8_t>(position));
    set(crtc, 0x0A, c.cr0a);
    set(crtc, 0x0B, c.cr0b);
    put_cell(row, column, ' ', 0x1E);
    const TextFrame& f = render_text(c.frame);
    for (int line = 0; line < 16; ++line) {
      const bool on = line >= c.first_line && line <= c.last_line;
      for (int d = 0; d < 9; ++d) {
        ASSERT_EQ(dot(f, row, column, line, d), on ? 0x3E : 0x01)
            << "CR0A " << int{c.cr0a} << " frame " << c.frame << " line " << line << " dot " << d;
      }
    }
    // The cursor only marks its own cell.
    EXPECT_EQ(dot(f, row, column + 1, 13, 0), 0x00);
  }
}

TEST_F(VgaTest, AttributeControllerBuildsTheDacIndex) {
  struct Case {
    std::uint8_t ar01, ar10, ar12, ar14, expected;
  };
  const Case cases[] = {
      {0x05, 0x0C, 0x0F, 0x00, 0x05},  // palette register value
      {0xFF, 0x0C, 0x0F, 0x00, 0x3F},  // bits 7-6 of the palette register are not used
      {0x3A, 0x0C, 0x0F, 0x0C, 0xFA},  // AR14 bits 3-2 become index bits 7-6
      {0x3A, 0x8C, 0x0F, 0x01, 0x1A},  // AR10 bit 7: AR14 bits 1-0 replace bits 5-4
      {0x3A, 0x8C, 0x0F, 0x0E, 0xEA},  //
      {0x3A, 0x0C, 0x0E, 0x00, 0x2A},  // colour plane 0 disabled: colour 1 reads AR00
  };
  for (const Case& c : cases) {
    vga.set_mode(0x03);
    set_attribute(0x00, 0x2A);
    set_attribute(0x01, c.ar01);
    set_attribute(0x10, c.ar10);
    set_attribute(0x12, c.ar12);
    set_attribute(0x14, c.ar14);
    put_glyph(0x02, 0xFF);
    put_cell(0, 40, 0x02, 0x31);  // background 3 (AR03 = 03h) tells dots apart
    EXPECT_EQ(dot(render_text(8), 0, 40, 0, 0), c.expected) << int{c.ar01} << " " << int{c.ar14};
  }
}

TEST_F(VgaTest, TextScanOutFollowsStartAddressAndOffset) {
  struct Case {
    std::uint8_t start_low, offset;
    int position;  // the character position that shows at the top row's cell 3
  };
  for (const Case c : {Case{0, 0x28, 3}, Case{80, 0x28, 83}, Case{0, 0x50, 3}, Case{1, 0x28, 4}}) {
    vga.set_mode(0x03);
    put_glyph(0x03, 0xFF);
    vga.plane(0)[static_cast<std::size_t>(2 * c.position)] = 0x03;
    vga.plane(1)[static_cast<std::size_t>(2 * c.position)] = 0x0F;
    vga.plane(0)[static_cast<std::size_t>(2 * (c.position + 2 * c.offset))] = 0x03;
    vga.plane(1)[static_cast<std::size_t>(2 * (c.position + 2 * c.offset))] = 0x0E;
    set(crtc, 0x0D, c.start_low);
    set(crtc, 0x13, c.offset);
    const TextFrame& f = render_text(8);
    EXPECT_EQ(dot(f, 0, 3, 0, 0), 0x3F) << int{c.start_low} << " " << int{c.offset};
    EXPECT_EQ(dot(f, 1, 3, 0, 0), 0x3E) << int{c.start_low} << " " << int{c.offset};
  }
}

TEST_F(VgaTest, CharacterMapSelectPicksTheFontByAttributeBit3) {
  vga.set_mode(0x03);
  // Map A = set 1 (16 KiB), map B = set 0: attribute bit 3 chooses between them.
  set(sequencer, 0x03, 0x04);
  vga.plane(2)[0x4000 + 32 * 0x05] = 0x80;
  vga.plane(2)[32 * 0x05] = 0x00;
  put_cell(0, 1, 0x05, 0x0F);  // bit 3 set: map A
  put_cell(0, 2, 0x05, 0x07);  // bit 3 clear: map B
  const TextFrame& f = render_text(8);
  EXPECT_EQ(dot(f, 0, 1, 0, 0), 0x3F);
  EXPECT_EQ(dot(f, 0, 2, 0, 0), 0x00);
}

}  // namespace
}  // namespace pc
