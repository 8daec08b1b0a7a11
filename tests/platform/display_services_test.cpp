// The display services on the emulated PC.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/rom_fonts.h"
#include "platform/vga_display.h"

namespace {

using pc::Machine;
using pc::timing::frame_at;
using pc::timing::in_retrace;

TEST(DacBlock, WritesWrapAroundAfterEntry255AndKeepSixBits) {
  Machine m;
  const std::array<std::uint8_t, 6> triples{0xFF, 0x40, 0x3F, 1, 2, 3};
  platform::set_dac_block(m, 255, 2, triples);
  EXPECT_EQ(m.vga().dac().entry(255), (pc::Rgb6{63, 0, 63}));
  EXPECT_EQ(m.vga().dac().entry(0), (pc::Rgb6{1, 2, 3}));

  std::array<std::uint8_t, 6> back{};
  platform::read_dac_block(m, 255, 2, back);
  EXPECT_EQ(back, (std::array<std::uint8_t, 6>{63, 0, 63, 1, 2, 3}));
}

TEST(DacBlock, FullPaletteRoundTrip) {
  Machine m;
  std::vector<std::uint8_t> palette(768);
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = static_cast<std::uint8_t>(i * 7 % 64);
  platform::set_dac_block(m, 0, 256, palette);
  std::vector<std::uint8_t> back(768);
  platform::read_dac_block(m, 0, 256, back);
  EXPECT_EQ(back, palette);
}

// The machine behind a log of the port calls the services make.
class PortLog final : public hw::Bus {
 public:
  explicit PortLog(Machine& machine) : m(machine) {}
  std::uint8_t in8(std::uint16_t port) override {
    calls.push_back(fmt("in", port, 1));
    return m.in8(port);
  }
  void out8(std::uint16_t port, std::uint8_t value) override {
    calls.push_back(fmt("out", port, 1));
    m.out8(port, value);
  }
  void out_block(std::uint16_t port, std::span<const std::uint8_t> bytes) override {
    calls.push_back(fmt("out_block", port, bytes.size()));
    m.out_block(port, bytes);
  }
  void in_block(std::uint16_t port, std::span<std::uint8_t> bytes) override {
    calls.push_back(fmt("in_block", port, bytes.size()));
    m.in_block(port, bytes);
  }
  void cli() override { m.cli(); }
  void sti() override { m.sti(); }
  std::uint8_t read8(hw::FarPtr a) override { return m.read8(a); }
  void write8(hw::FarPtr a, std::uint8_t v) override { m.write8(a, v); }
  std::uint16_t read16(hw::FarPtr a) override { return m.read16(a); }
  void write16(hw::FarPtr a, std::uint16_t v) override { m.write16(a, v); }
  void read_block(hw::FarPtr a, std::span<std::uint8_t> d) override { m.read_block(a, d); }
  void write_block(hw::FarPtr a, std::span<const std::uint8_t> s) override { m.write_block(a, s); }
  void interrupt(std::uint8_t n, hw::Registers& r) override { m.interrupt(n, r); }
  hw::FarPtr address_of(hw::InterruptRoutine& r) override { return m.address_of(r); }
  void account(hw::Work k, std::uint32_t n) override { m.account(k, n); }
  void report(const hw::TraceEvent& e) override { m.report(e); }

  static std::string fmt(const char* what, std::uint16_t port, std::size_t n) {
    char text[40];
    std::snprintf(text, sizeof text, "%s %Xh %zu", what, port, n);
    return text;
  }
  Machine& m;
  std::vector<std::string> calls;
};

TEST(DacBlock, ComponentsGoThroughTheDataPortInOneStringOperation) {
  Machine m;
  PortLog log(m);
  std::vector<std::uint8_t> palette(768, 21);
  platform::set_dac_block(log, 16, 200, palette);
  platform::read_dac_block(log, 3, 256, palette);
  // Triples beyond the buffer are not sent.
  platform::set_dac_block(log, 0, 256, std::span(palette).first(10));
  EXPECT_EQ(log.calls,
            (std::vector<std::string>{"out 3C8h 1", "out_block 3C9h 600", "out 3C7h 1",
                                      "in_block 3C9h 768", "out 3C8h 1", "out_block 3C9h 10"}));
}

TEST(DacBlock, AStringOperationCostsWhatItsSingleAccessesCost) {
  Machine single;
  Machine block;
  std::vector<std::uint8_t> palette(768, 42);
  for (const std::uint8_t v : palette) single.out8(0x3C9, v);
  platform::set_dac_block(block, 0, 256, palette);
  single.out8(0x3C8, 0);  // the index write that set_dac_block makes too
  EXPECT_EQ(block.now(), single.now());
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(block.vga().dac().entry(static_cast<std::uint8_t>(i)), (pc::Rgb6{42, 42, 42}));
  }
}

TEST(WaitRetrace, TwoWaitsWithNothingBetweenReturnInOneRetrace) {
  Machine m;
  platform::wait_retrace(m);
  const auto first = m.now();
  ASSERT_TRUE(in_retrace(first));
  platform::wait_retrace(m);
  EXPECT_TRUE(in_retrace(m.now()));
  EXPECT_EQ(frame_at(m.now()), frame_at(first));
}

TEST(WaitRetrace, WaitAfterMoreThanARetraceOfWorkLandsInTheNext) {
  Machine m;
  platform::wait_retrace(m);
  const auto frame = frame_at(m.now());
  m.account(hw::Work::byte_move, 4'000);  // 100 us, longer than the 63.6 us retrace
  platform::wait_retrace(m);
  EXPECT_TRUE(in_retrace(m.now()));
  EXPECT_EQ(frame_at(m.now()), frame + 1);
}

TEST(WaitRetrace, ReturnsOneReadAfterTheRetracesFirstNanosecond) {
  Machine m;
  const auto before = m.now();
  m.in8(0x3C8);
  const auto one_read = m.now() - before;
  m.account(hw::Work::byte_move, 100'000);  // 2.5 ms into frame 0
  platform::wait_retrace(m);
  // The read that saw bit 3 began at 412 x 800 dots of 25.175 MHz, 13,092,353.5 ns.
  EXPECT_EQ(m.now(), 13'092'354 + one_read);
}

TEST(WaitRetrace, SeventyRetracesASecond) {
  Machine m;
  platform::wait_retrace(m);
  const auto start = m.now();
  for (int i = 0; i < 701; ++i) {
    m.account(hw::Work::byte_move, 4'000);
    platform::wait_retrace(m);
  }
  const double seconds = static_cast<double>(m.now() - start) / 1e9;
  EXPECT_NEAR(701 / seconds, 70.086, 0.01);
}

TEST(ScreenBlanking, TogglesSr01Bit5AndLeavesMemoryAndPalette) {
  Machine m;
  platform::set_video_mode(m, platform::mode_graphics);
  m.write8({0xA000, 5}, 42);
  const pc::Rgb6 colour = m.vga().dac().entry(42);
  platform::screen_off(m);
  EXPECT_FALSE(m.vga().screen_enabled());
  EXPECT_EQ(m.read8({0xA000, 5}), 42);
  EXPECT_EQ(m.vga().dac().entry(42), colour);
  platform::screen_on(m);
  EXPECT_TRUE(m.vga().screen_enabled());
}

TEST(ScreenBlanking, KeepsTheOtherBitsOfSr01) {
  for (const std::uint8_t others : {std::uint8_t{0x01}, std::uint8_t{0x09}, std::uint8_t{0xDF}}) {
    Machine m;
    platform::set_video_mode(m, platform::mode_graphics);
    m.out8(0x3C4, 0x01);
    m.out8(0x3C5, others);
    platform::screen_off(m);
    EXPECT_EQ(m.vga().sequencer(1), others | 0x20) << int{others};
    platform::screen_on(m);
    EXPECT_EQ(m.vga().sequencer(1), others) << int{others};
  }
}

TEST(VideoMode, GraphicsModeClearsTheScreenToColour0) {
  Machine m;
  platform::set_video_mode(m, platform::mode_graphics);
  EXPECT_EQ(m.vga().mode(), 0x13);
  for (const std::uint16_t offset :
       {std::uint16_t{0}, std::uint16_t{31'999}, std::uint16_t{63'999}}) {
    EXPECT_EQ(m.read8({0xA000, offset}), 0);
  }
  platform::set_video_mode(m, platform::mode_text);
  EXPECT_EQ(m.vga().mode(), 0x03);
  EXPECT_EQ(m.memory_byte(0x449), 0x03);  // the BIOS data area keeps the mode
}

constexpr std::array<std::uint8_t, 10> font_access{0x02, 0x04, 0x04, 0x07, 0x05,
                                                   0x00, 0x06, 0x04, 0x04, 0x02};
constexpr std::array<std::uint8_t, 10> text_access{0x02, 0x03, 0x04, 0x03, 0x05,
                                                   0x10, 0x06, 0x0E, 0x04, 0x00};

TEST(FontPlane, SaveAndLoadRoundTripThroughPlane2) {
  Machine m;  // text mode 03h, as a program finds it
  std::array<std::uint8_t, platform::font_block_size> block{};
  platform::font_plane_save(m, font_access, text_access, block);
  for (std::size_t c = 0; c < 256; ++c) {
    for (std::size_t row = 0; row < 16; ++row) {
      ASSERT_EQ(block[32 * c + row], pc::rom_font_8x16[16 * c + row]) << "glyph " << c;
    }
  }

  for (auto& byte : block) byte = static_cast<std::uint8_t>(byte >> 1);
  platform::font_plane_load(m, font_access, text_access, block);
  for (std::size_t i = 0; i < block.size(); ++i) ASSERT_EQ(m.vga().plane(2)[i], block[i]);

  std::array<std::uint8_t, platform::font_block_size> again{};
  platform::font_plane_save(m, font_access, text_access, again);
  EXPECT_EQ(again, block);

  // Text access is back: character and attribute bytes reach planes 0 and 1, not the font.
  m.write8({0xB800, 0}, 'X');
  m.write8({0xB800, 1}, 0x1F);
  EXPECT_EQ(m.vga().plane(0)[0], 'X');
  EXPECT_EQ(m.vga().plane(1)[0], 0x1F);
  EXPECT_EQ(m.vga().plane(2)[0], block[0]);
}

struct SystemFontCase {
  std::uint8_t selector;
  std::size_t height;
  const std::uint8_t* rom;
};

TEST(SystemFont, SelectorsGiveTheRomFontsWithGlyphCAtCTimesHeight) {
  const SystemFontCase cases[] = {
      {3, 8, pc::rom_font_8x8.data()},
      {2, 14, pc::rom_font_8x14.data()},
      {6, 16, pc::rom_font_8x16.data()},
  };
  for (const SystemFontCase& c : cases) {
    Machine m;
    const hw::FarPtr font = platform::get_system_font(m, c.selector);
    EXPECT_EQ(font.segment, 0xC000) << "selector " << int{c.selector};  // the video ROM
    // All 256 glyphs follow one another, so font 0's characters 128..255 come after the first
    // 128 glyphs of the 8x8 font.
    for (std::size_t i = 0; i < 256 * c.height; ++i) {
      ASSERT_EQ(m.read8(font.plus(static_cast<std::uint16_t>(i))), c.rom[i])
          << "selector " << int{c.selector} << " byte " << i;
    }
  }
}

}  // namespace
