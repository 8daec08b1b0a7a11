// INT 10h AX=1130h: the video BIOS's font information for every selector in BH.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pc/machine.h"
#include "pc/rom_fonts.h"

namespace {

using pc::Machine;

hw::Registers font_information(Machine& m, std::uint8_t selector, std::uint16_t es = 0,
                               std::uint16_t bp = 0) {
  hw::Registers r;
  r.ax = 0x1130;
  r.bx = static_cast<std::uint16_t>(selector << 8);
  r.es = es;
  r.bp = bp;
  m.interrupt(0x10, r);
  return r;
}

hw::FarPtr answer(const hw::Registers& r) {
  return {r.es, r.bp};
}

std::vector<std::uint8_t> bytes_at(Machine& m, hw::FarPtr at, std::size_t n) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(m.memory_byte(at.linear() + static_cast<std::uint32_t>(i)));
  return out;
}

TEST(FontInformation, SelectorsZeroAndOneAnswerWithTheirVectors) {
  Machine m;
  EXPECT_EQ(answer(font_information(m, 0)), m.vector(0x1F));
  EXPECT_EQ(answer(font_information(m, 1)), m.vector(0x43));
  // A program that installs its own graphics font moves the answer with the vector.
  m.write16({0, 0x1F * 4}, 0x1234);
  m.write16({0, 0x1F * 4 + 2}, 0x5000);
  m.write16({0, 0x43 * 4}, 0x0042);
  m.write16({0, 0x43 * 4 + 2}, 0x6000);
  EXPECT_EQ(answer(font_information(m, 0)), (hw::FarPtr{0x5000, 0x1234}));
  EXPECT_EQ(answer(font_information(m, 1)), (hw::FarPtr{0x6000, 0x0042}));
}

TEST(FontInformation, RomFontsAndTheUpperHalfOfTheEightByEight) {
  struct Case {
    std::uint8_t selector;
    const std::uint8_t* glyphs;
    std::size_t bytes;
  };
  Machine m;
  for (const Case& c :
       {Case{2, pc::rom_font_8x14.data(), 256 * 14}, Case{3, pc::rom_font_8x8.data(), 256 * 8},
        Case{4, pc::rom_font_8x8.data() + 128 * 8, 128 * 8},
        Case{6, pc::rom_font_8x16.data(), 256 * 16}}) {
    const hw::FarPtr at = answer(font_information(m, c.selector));
    EXPECT_EQ(at.segment, 0xC000) << int{c.selector};
    EXPECT_EQ(bytes_at(m, at, c.bytes), std::vector<std::uint8_t>(c.glyphs, c.glyphs + c.bytes))
        << int{c.selector};
  }
}

TEST(FontInformation, TheRomFontsDrawCodePage437sBlanksAndBlocksInTheirPlaces) {
  // Whatever a font's letters look like, code page 437 fixes these glyphs: NUL, space and 0FFh
  // blank; DBh the full block; DDh and DEh the left and right halves of the cell, every row.
  // DCh and DFh, the lower and upper halves, are blank above (below) and full below (above).
  struct Case {
    std::uint8_t selector;
    std::size_t height;
  };
  Machine m;
  for (const Case& c : {Case{3, 8}, Case{2, 14}, Case{6, 16}}) {
    const hw::FarPtr at = answer(font_information(m, c.selector));
    const auto glyph = [&](std::uint8_t code) {
      return bytes_at(m, at.plus(static_cast<std::uint16_t>(code * c.height)), c.height);
    };
    const std::vector<std::uint8_t> blank(c.height, 0x00);
    for (const std::uint8_t code : {std::uint8_t{0x00}, std::uint8_t{0x20}, std::uint8_t{0xFF}}) {
      EXPECT_EQ(glyph(code), blank) << c.height << " rows, code " << int{code};
    }
    EXPECT_EQ(glyph(0xDB), std::vector<std::uint8_t>(c.height, 0xFF)) << c.height << " rows";
    EXPECT_EQ(glyph(0xDD), std::vector<std::uint8_t>(c.height, 0xF0)) << c.height << " rows";
    EXPECT_EQ(glyph(0xDE), std::vector<std::uint8_t>(c.height, 0x0F)) << c.height << " rows";
    for (const std::uint8_t code : {std::uint8_t{0xDC}, std::uint8_t{0xDF}}) {
      const std::vector<std::uint8_t> rows = glyph(code);
      const std::uint8_t top = code == 0xDC ? 0x00 : 0xFF;
      const auto turn = std::ranges::find_if(rows, [&](std::uint8_t r) { return r != top; });
      EXPECT_NE(turn, rows.begin()) << c.height << " rows, code " << int{code};
      EXPECT_NE(turn, rows.end()) << c.height << " rows, code " << int{code};
      EXPECT_TRUE(std::all_of(turn, rows.end(), [&](std::uint8_t r) { return r == (top ^ 0xFF); }))
          << c.height << " rows, code " << int{code};
    }
  }
}

TEST(FontInformation, TheNineDotAlternatesListTheGlyphsThatReachTheEighthColumn) {
  struct Case {
    std::uint8_t selector;
    std::size_t height;
    const std::uint8_t* font;
  };
  Machine m;
  for (const Case& c :
       {Case{5, 14, pc::rom_font_8x14.data()}, Case{7, 16, pc::rom_font_8x16.data()}}) {
    const hw::FarPtr at = answer(font_information(m, c.selector));
    EXPECT_EQ(at.segment, 0xC000);
    // Entries of a code and its rows, up to a code of 0.
    std::vector<std::uint8_t> codes;
    std::uint32_t p = at.linear();
    for (int guard = 0; guard < 256 && m.memory_byte(p) != 0; ++guard) {
      const std::uint8_t code = m.memory_byte(p);
      codes.push_back(code);
      for (std::size_t row = 0; row < c.height; ++row) {
        ASSERT_EQ(m.memory_byte(p + 1 + static_cast<std::uint32_t>(row)),
                  c.font[code * c.height + row])
            << "selector " << int{c.selector} << " code " << int{code} << " row " << row;
      }
      p += 1 + static_cast<std::uint32_t>(c.height);
    }
    EXPECT_EQ(m.memory_byte(p), 0);
    std::vector<std::uint8_t> expected;
    for (std::size_t code = 1; code < 256; ++code) {
      if (code >= 0xC0 && code <= 0xDF) continue;  // the adapter widens these itself
      bool eighth = false;
      for (std::size_t row = 0; row < c.height; ++row)
        eighth |= (c.font[code * c.height + row] & 1) != 0;
      if (eighth) expected.push_back(static_cast<std::uint8_t>(code));
    }
    EXPECT_EQ(codes, expected) << int{c.selector};
    EXPECT_NE(std::ranges::find(codes, '_'), codes.end());  // the underline spans the cell
    EXPECT_EQ(std::ranges::find(codes, 'A'), codes.end());
  }
}

TEST(FontInformation, ASelectorAbove7LeavesEsAndBpAsTheCallerHadThem) {
  Machine m;
  for (const std::uint8_t selector : {std::uint8_t{8}, std::uint8_t{0x10}, std::uint8_t{0xFF}}) {
    EXPECT_EQ(answer(font_information(m, selector, 0x1234, 0x5678)), (hw::FarPtr{0x1234, 0x5678}))
        << int{selector};
  }
}

TEST(FontInformation, CountsBytesPerCharacterAndRowsOfTheCurrentMode) {
  Machine m;
  hw::Registers r = font_information(m, 6);
  EXPECT_EQ(r.cx, 16);
  EXPECT_EQ(r.dx & 0xFF, 24);
  hw::Registers mode;
  mode.ax = 0x0013;
  m.interrupt(0x10, mode);
  r = font_information(m, 6);
  EXPECT_EQ(r.cx, 8);
  EXPECT_EQ(r.dx & 0xFF, 24);
}

}  // namespace
