// Fonts and glyphs: setup_font's measures and addresses, and characters as the band shows them on
// the screen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/rom_fonts.h"
#include "scroller/scroller.h"
#include "scroller_rig.h"

namespace {

using scroller_test::ScrollerRig;

constexpr std::uint8_t backdrop = 200;  // the picture colour under the band
constexpr std::uint8_t full_block = 0xDB;
constexpr hw::FarPtr rom_8x14{0xC000, 0x1000};
constexpr hw::FarPtr rom_8x8{0xC000, 0x2000};
constexpr hw::FarPtr rom_8x16{0xC000, 0x3000};
constexpr std::uint16_t font_bank_segment = 0x1000 + 0xA8D0 / 16;

TEST(SetupFont, MeasuresEachFontNumber) {
  struct Case {
    std::uint8_t font;
    std::uint8_t double_height;
    std::uint16_t height, margin;
    hw::FarPtr pointer;
  };
  for (const Case& c :
       {Case{0, 0, 8, 12, rom_8x8}, Case{1, 0, 14, 9, rom_8x14}, Case{2, 0, 16, 8, rom_8x16},
        Case{7, 0, 16, 8, rom_8x16}, Case{0, 1, 16, 8, rom_8x8}, Case{1, 5, 28, 2, rom_8x14},
        Case{2, 255, 32, 0, rom_8x16}, Case{9, 0, 8, 12, rom_8x8}, Case{250, 1, 16, 8, rom_8x8}}) {
    ScrollerRig rig;
    rig.image.font_number() = c.font;
    rig.image.double_height() = c.double_height;
    scroller::setup_font(rig.image, rig.machine);
    EXPECT_EQ(rig.image.glyph_height(), c.height) << int{c.font};
    EXPECT_EQ(rig.image.top_margin(), c.margin) << int{c.font};
    EXPECT_EQ(rig.image.font_pointer().get(), c.pointer) << int{c.font};
    EXPECT_EQ(rig.image.font_number(), c.font);  // the stored number stays
  }
}

TEST(SetupFont, ASelectorOfZeroTakesACustomFontFromTheFontBank) {
  struct Case {
    std::uint8_t font;
    std::uint16_t offset;  // in the FontBank
  };
  for (const Case& c :
       {Case{3, 0x000A}, Case{4, 0x100A}, Case{7, 0x400A}, Case{0, 0x000A}, Case{2, 0x000A}}) {
    ScrollerRig rig;
    rig.image.system_font_selectors()[c.font] = 0x0100;  // only the low byte counts
    rig.image.font_number() = c.font;
    scroller::setup_font(rig.image, rig.machine);
    EXPECT_EQ(rig.image.font_pointer().get(), (hw::FarPtr{font_bank_segment, c.offset}))
        << int{c.font};
  }
}

TEST(SetupFont, ASelectorTheVideoBiosDoesNotAnswerTakesTheRom8x16Font) {
  // Above 7 the BIOS would leave ES:BP as they were; answered selectors stay as they are.
  struct Case {
    std::uint16_t selector;  // only the low byte counts
    hw::FarPtr pointer;
  };
  for (const Case& c :
       {Case{8, rom_8x16}, Case{9, rom_8x16}, Case{0x80, rom_8x16}, Case{0xFF, rom_8x16},
        Case{0x0108, rom_8x16}, Case{4, {0xC000, 0x2400}}, Case{6, rom_8x16}, Case{0x0103, rom_8x8},
        Case{7, {0xC000, pc::Machine::alternates_9x16_offset}}}) {
    ScrollerRig rig;
    rig.image.system_font_selectors()[5] = c.selector;
    rig.image.font_number() = 5;
    scroller::setup_font(rig.image, rig.machine);
    EXPECT_EQ(rig.image.font_pointer().get(), c.pointer) << c.selector;
  }
}

TEST(SetupFont, RowMoveWordsFollowTheSpeed) {
  struct Case {
    std::uint16_t speed, words;
  };
  // An odd speed reads the word at its odd byte offset: the high byte of one entry and the low
  // byte of the next (speed 3: 0 and 162); the strip shift never moves more than a row holds.
  for (const Case& c : {Case{2, 163}, Case{4, 162}, Case{8, 160}, Case{6, 0}, Case{0, 0},
                        Case{10, 160}, Case{20000, 160}, Case{3, 162 << 8}}) {
    ScrollerRig rig;
    rig.image.scroll_speed() = c.speed;
    scroller::setup_font(rig.image, rig.machine);
    EXPECT_EQ(rig.image.row_move_words(), c.words) << c.speed;
  }
}

TEST(SetupFont, AFontTallerThanTheGlyphAreaHasNoMargin) {
  ScrollerRig rig;
  rig.image.font_heights()[2] = 20;
  rig.image.font_number() = 2;
  rig.image.double_height() = 1;
  scroller::setup_font(rig.image, rig.machine);
  EXPECT_EQ(rig.image.glyph_height(), 40);
  EXPECT_EQ(rig.image.top_margin(), 0);
}

// A band that shows the next character whole at screen columns 312..319: speed 8, the window to
// the right edge, the picture one colour, and ColourMap row r coloured r + 1, so that a drawn
// pixel in band row b shows colour b exactly when it took its colour from map row b - 1.
struct GlyphBand : ScrollerRig {
  GlyphBand() {
    picture(backdrop);
    image.scroll_speed() = 8;
    image.window_right() = 320;
    for (std::size_t i = 0; i < 256; ++i)
      image.colour_map()[i] = static_cast<std::uint8_t>(i / 8 + 1);
  }
  // Sets up the font, takes `ch` as the next character and shows it; returns the cell's 34 rows
  // of 8 pixels from the screen.
  std::vector<std::vector<std::uint8_t>> show(std::uint8_t ch) {
    scroller::setup_font(image, machine);
    std::string text(1, static_cast<char>(ch));
    script(text + "[END]");
    image.script_pos() = 0xFFFF;
    image.scrolled_pixels() = 8;
    frames(1);
    const std::vector<std::uint8_t> s = screen();
    std::vector<std::vector<std::uint8_t>> cell(34);
    for (std::size_t r = 0; r < 34; ++r) {
      for (std::size_t x = 0; x < 8; ++x) cell[r].push_back(s[(80 + r) * 320 + 312 + x]);
    }
    return cell;
  }
};

// The cell a full block shows when the glyph covers band rows first..last.
std::vector<std::vector<std::uint8_t>> block_rows(std::size_t first, std::size_t last) {
  std::vector<std::vector<std::uint8_t>> cell(34, std::vector<std::uint8_t>(8, backdrop));
  for (std::size_t r = first; r <= last; ++r) cell[r].assign(8, static_cast<std::uint8_t>(r));
  return cell;
}

TEST(RenderGlyph, EachFontSitsInItsBandRowsWithItsColourMapRows) {
  struct Case {
    std::uint8_t font;
    std::uint8_t double_height;
    std::size_t first, last;  // band rows
  };
  for (const Case& c : {Case{0, 0, 13, 20}, Case{1, 0, 10, 23}, Case{2, 0, 9, 24},
                        Case{0, 1, 9, 24}, Case{1, 1, 3, 30}, Case{2, 1, 1, 32}}) {
    GlyphBand band;
    band.image.font_number() = c.font;
    band.image.double_height() = c.double_height;
    EXPECT_EQ(band.show(full_block), block_rows(c.first, c.last))
        << "font " << int{c.font} << " double " << int{c.double_height};
  }
}

TEST(RenderGlyph, AnOddHeightLeavesItsSpareRowBelowTheGlyph) {
  // Full blocks of a custom font (font 3, every bit set) whose height leaves an odd number of the
  // 32 rows spare: the margin above is the smaller half.
  struct Case {
    std::uint16_t height;
    std::uint8_t double_height;
    std::size_t first, last;  // band rows
  };
  for (const Case& c : {Case{15, 0, 9, 23}, Case{1, 0, 16, 16}, Case{31, 0, 1, 31},
                        Case{3, 0, 15, 17}, Case{15, 1, 2, 31}, Case{7, 1, 10, 23}}) {
    GlyphBand band;
    band.image.system_font_selectors()[3] = 0;
    band.image.font_heights()[3] = c.height;
    band.image.font_number() = 3;
    band.image.double_height() = c.double_height;
    std::ranges::fill(band.image.custom_font(0), std::uint8_t{0xFF});
    EXPECT_EQ(band.show(1), block_rows(c.first, c.last))  // within the font at any height
        << "height " << c.height << " double " << int{c.double_height};
  }
}

TEST(RenderGlyph, DoubleHeightDrawsEachFontRowTwice) {
  GlyphBand band;
  band.image.double_height() = 1;  // the 8x8 font: band rows 9..24
  const auto cell = band.show('A');
  for (std::size_t r = 0; r < 34; ++r) {
    const bool glyph_row = r >= 9 && r <= 24;
    const std::uint8_t bits = glyph_row ? pc::rom_font_8x8[8 * 'A' + (r - 9) / 2] : 0;
    for (std::size_t x = 0; x < 8; ++x) {
      const bool set = (bits & (0x80 >> x)) != 0;
      EXPECT_EQ(cell[r][x], set ? r : backdrop) << "row " << r << " column " << x;
    }
  }
}

TEST(RenderGlyph, ASelectorAbove7DrawsTheRom8x16Glyphs) {
  GlyphBand band;
  band.image.system_font_selectors()[4] = 200;
  band.image.font_number() = 4;  // height 16: band rows 9..24
  const auto cell = band.show('A');
  for (std::size_t r = 0; r < 34; ++r) {
    const bool glyph_row = r >= 9 && r <= 24;
    const std::uint8_t bits = glyph_row ? pc::rom_font_8x16[16 * 'A' + (r - 9)] : 0;
    for (std::size_t x = 0; x < 8; ++x) {
      const bool set = (bits & (0x80 >> x)) != 0;
      EXPECT_EQ(cell[r][x], set ? r : backdrop) << "row " << r << " column " << x;
    }
  }
}

TEST(RenderGlyph, CharactersAbove127OfTheEightByEightFontComeFromItsUpperHalf) {
  GlyphBand band;
  const auto cell = band.show(0xE0);
  for (std::size_t j = 0; j < 8; ++j) {
    for (std::size_t x = 0; x < 8; ++x) {
      const bool set = (pc::rom_font_8x8[8 * 0xE0 + j] & (0x80 >> x)) != 0;
      EXPECT_EQ(cell[13 + j][x], set ? 13 + j : backdrop) << j << " " << x;
    }
  }
}

TEST(RenderGlyph, ColourMapPatternOneFrom250LeavesRowSixTransparent) {
  GlyphBand band;
  band.image.font_number() = 2;
  band.image.double_height() = 1;
  band.script("[Ti,1,250]");
  band.image.script_pos() = 0xFFFF;
  scroller::process_commands(band.image, band.machine,
                             scroller::next_script_char(band.image, band.machine));
  const auto cell = band.show(full_block);
  for (std::size_t r = 1; r <= 32; ++r) {
    const auto colour = static_cast<std::uint8_t>(250 + (r - 1));
    const std::uint8_t expected = r == 7 ? backdrop : colour;  // glyph-area row 6 gets 0
    EXPECT_EQ(cell[r], std::vector<std::uint8_t>(8, expected)) << "band row " << r;
  }
}

TEST(RenderGlyph, CustomFontGlyphsComeFromTheFontBank) {
  GlyphBand band;
  band.image.system_font_selectors()[7] = 0;
  band.image.font_number() = 7;  // custom font 4, height 16
  const auto font = band.image.custom_font(4);
  for (std::size_t j = 0; j < 16; ++j) font[4080 + j] = static_cast<std::uint8_t>(0x80 >> (j % 8));
  const auto cell = band.show(255);  // the last 16 bytes of the font
  for (std::size_t j = 0; j < 16; ++j) {
    std::vector<std::uint8_t> row(8, backdrop);
    row[j % 8] = static_cast<std::uint8_t>(9 + j);
    EXPECT_EQ(cell[9 + j], row) << j;
  }
}

TEST(RenderGlyph, GlyphBytesPastACustomFontReadAsEmpty) {
  GlyphBand band;
  band.image.system_font_selectors()[3] = 0;
  band.image.font_heights()[3] = 32;  // 256 glyphs of 32 bytes do not fit in 4,096
  band.image.font_number() = 3;
  std::ranges::fill(band.image.custom_font(0), std::uint8_t{0xFF});
  std::ranges::fill(band.image.custom_font(1), std::uint8_t{0xFF});
  EXPECT_EQ(band.show(127), block_rows(1, 32));  // bytes 4064..4095: inside
  EXPECT_EQ(band.show(128), block_rows(1, 0));   // bytes 4096..: the next font is not read
}

TEST(RenderGlyph, RowsBelowTheGlyphAreaAreNotDrawn) {
  GlyphBand band;
  band.image.font_number() = 2;
  scroller::setup_font(band.image, band.machine);
  band.script("[Tv,30]");
  band.image.script_pos() = 0xFFFF;
  scroller::process_commands(band.image, band.machine,
                             scroller::next_script_char(band.image, band.machine));
  scroller::render_glyph(band.image, band.machine, full_block);
  const auto glyph = band.image.glyph_column();
  for (std::size_t r = 0; r < 34; ++r) {
    const std::uint8_t expected = r == 31 || r == 32 ? static_cast<std::uint8_t>(r) : 0;
    for (std::size_t x = 0; x < 8; ++x) EXPECT_EQ(glyph[8 * r + x], expected) << r;
  }
  band.image.top_margin() = 40;
  scroller::render_glyph(band.image, band.machine, full_block);
  EXPECT_TRUE(std::ranges::all_of(glyph, [](std::uint8_t v) { return v == 0; }));
}

}  // namespace
