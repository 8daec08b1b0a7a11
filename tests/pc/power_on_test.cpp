// The machine as a program finds it: text mode with the screen it was started from.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/machine.h"

namespace {

std::string row_text(const pc::Machine& m, std::size_t row, std::size_t length) {
  std::string text;
  for (std::size_t c = 0; c < length; ++c) {
    text += static_cast<char>(m.vga().plane(0)[2 * (row * 80 + c)]);
  }
  return text;
}

std::uint16_t cursor(const pc::Machine& m) {
  return static_cast<std::uint16_t>((m.vga().crtc(0x0E) << 8) | m.vga().crtc(0x0F));
}

TEST(PowerOn, DefaultScreenIsAPromptWithTheCursorAfterIt) {
  const pc::Machine m;
  EXPECT_EQ(m.vga().mode(), 0x03);
  EXPECT_EQ(row_text(m, 0, 5), "C:\\> ");
  EXPECT_EQ(m.vga().plane(1)[0], 0x07);
  EXPECT_EQ(cursor(m), 4);
  EXPECT_EQ(m.memory_byte(0x450), 4);  // the BIOS's cursor column
  EXPECT_TRUE(m.interrupts_enabled());
}

TEST(PowerOn, TextScreenLinesAreCutToTheScreen) {
  std::vector<std::string> lines(30, "x");
  lines[0] = std::string(85, 'A');
  lines[24] = "last";
  const pc::Machine m(lines);
  EXPECT_EQ(row_text(m, 0, 80), std::string(80, 'A'));
  EXPECT_EQ(row_text(m, 1, 2), "x ");  // the cut part does not run on into line 1
  EXPECT_EQ(row_text(m, 24, 5), "last ");
  EXPECT_EQ(cursor(m), 24 * 80 + 4);
}

TEST(PowerOn, VectorsPointAtTheRomsAndTheFonts) {
  const pc::Machine m;
  // INT 1Ch: the system BIOS's IRET at F000:FF53, as on the IBM PC.
  EXPECT_EQ(m.vector(0x1C), (hw::FarPtr{0xF000, 0xFF53}));
  EXPECT_EQ(m.memory_byte(0xFFF53), 0xCF);  // IRET
  // INT 1Fh: the upper half of the 8x8 font (at C000:2000 in the video ROM), right behind its
  // first 128 glyphs.
  EXPECT_EQ(m.vector(0x1F), (hw::FarPtr{0xC000, 0x2400}));
}

}  // namespace
