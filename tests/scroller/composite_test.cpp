// Compositing: where the band paints the text over the picture, and what the screen shows
// around it.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "scroller/scroller.h"
#include "scroller_rig.h"

namespace {

using scroller_test::ScrollerRig;

std::uint8_t picture_at(std::size_t x, std::size_t y) {
  return static_cast<std::uint8_t>(50 + (x + 3 * y) % 150);
}

// Full blocks in colour 9 (the 8x8 font: band rows 13..20), over a picture that is also on the
// screen already, as the picture transition leaves it.
struct BandRig : ScrollerRig {
  explicit BandRig(const std::string& commands = "") {
    const auto pixels = image.picture_pixels();
    for (std::size_t y = 0; y < 200; ++y) {
      for (std::size_t x = 0; x < 320; ++x) pixels[y * 320 + x] = picture_at(x, y);
    }
    machine.write_block({0xA000, 0}, pixels);
    script("[Tc,9]" + commands + std::string(60, '\xDB') + "[END]");
    scroller::setup_font(image, machine);
  }
  // The pixels that differ from the picture.
  std::vector<std::pair<std::size_t, std::size_t>> text_pixels() const {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    const auto s = screen();
    for (std::size_t y = 0; y < 200; ++y) {
      for (std::size_t x = 0; x < 320; ++x) {
        if (s[y * 320 + x] != picture_at(x, y)) out.emplace_back(x, y);
      }
    }
    return out;
  }
  // The columns of screen row y that show text colour 9.
  std::vector<std::size_t> text_columns(std::size_t y) const {
    std::vector<std::size_t> out;
    const auto s = screen();
    for (std::size_t x = 0; x < 320; ++x) {
      if (s[y * 320 + x] == 9) out.push_back(x);
    }
    return out;
  }
};

std::vector<std::size_t> columns(std::size_t first, std::size_t last) {
  std::vector<std::size_t> out;
  for (std::size_t x = first; x <= last; ++x) out.push_back(x);
  return out;
}

TEST(Composite, WithTheStartValuesTextStaysInRows80To113AndColumns0To318) {
  BandRig rig;
  for (int frame = 0; frame < 100; ++frame) {
    rig.frames(1);
    for (const auto& [x, y] : rig.text_pixels()) {
      ASSERT_TRUE(y >= 93 && y <= 100 && x <= 318) << x << "," << y << " frame " << frame;
    }
  }
  EXPECT_EQ(rig.image.band_y(), 80);
  for (std::size_t y = 93; y <= 100; ++y) EXPECT_EQ(rig.text_columns(y), columns(0, 318)) << y;
}

TEST(Composite, TheWindowConfinesTheText) {
  struct Case {
    std::string commands;
    std::vector<std::size_t> painted;
  };
  for (const Case& c :
       {Case{"[Tr,320]", columns(0, 319)}, Case{"[Tl,100][Tr,200]", columns(100, 199)},
        Case{"[Tl,200][Tr,100]", {}},  // reversed
        Case{"[Tl,150][Tr,150]", {}},  // empty
        Case{"[Tl,310][Tr,9999]", columns(310, 319)}, Case{"[Tl,400][Tr,500]", {}}}) {
    BandRig rig(c.commands);
    rig.frames(100);
    EXPECT_EQ(rig.text_columns(93), c.painted) << c.commands;
    for (const auto& [x, y] : rig.text_pixels()) {
      ASSERT_TRUE(y >= 93 && y <= 100) << c.commands << " " << x << "," << y;
    }
  }
}

TEST(Composite, ProtectedColoursAreNeverPaintedOver) {
  struct Case {
    std::string commands;
    bool paint_over_zero, paint_over_five;
  };
  for (const Case& c :
       {Case{"", true, true}, Case{"[Tm,277,277,277,277,277,277,277,0]", false, true},
        Case{"[Tm,0,1,2,3,4,277,300,256]", false, true}, Case{"[Tm,5,5,5,5,5,5,5,5]", true, false},
        Case{"[Tm,261,0,0,0,0,0,0,0]", false, true},  // 261 is not 5
        // 5 as the last of two, four and eight distinct colours.
        Case{"[Tm,5,9,277,277,277,277,277,277]", true, false},
        Case{"[Tm,5,3,2,1,277,277,277,277]", true, false},
        Case{"[Tm,5,9,8,7,6,4,3,2]", true, false}}) {
    BandRig rig(c.commands);
    const auto pixels = rig.image.picture_pixels();
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 2 == 0 ? 0 : 5;
    rig.frames(100);
    const auto s = rig.screen();
    for (std::size_t x = 0; x < 319; ++x) {
      const std::uint8_t under = x % 2 == 0 ? 0 : 5;
      const bool paint = under == 0 ? c.paint_over_zero : c.paint_over_five;
      ASSERT_EQ(s[96 * 320 + x], paint ? 9 : under) << c.commands << " column " << x;
      ASSERT_EQ(s[90 * 320 + x], under) << c.commands << " column " << x;  // no text in that row
    }
  }
}

TEST(Composite, EverySetOfProtectedColoursGuardsExactlyItsColours) {
  // A picture whose column x is colour x mod 256 under text in colour 9 (which shows the same
  // either way): sets of 3, 5, 6 and 7 distinct colours, repeats among them, and colour 255.
  struct Case {
    std::string commands;
    std::set<int> guarded;
  };
  for (const Case& c : {
           Case{"[Tm,10,20,30,277,277,277,277,277]", {10, 20, 30}},
           Case{"[Tm,30,10,20,10,30,277,20,277]", {10, 20, 30}},
           Case{"[Tm,1,2,3,4,200,277,277,277]", {1, 2, 3, 4, 200}},
           Case{"[Tm,250,251,252,253,254,255,256,511]", {250, 251, 252, 253, 254, 255}},
           Case{"[Tm,7,0,100,128,64,32,16,300]", {0, 7, 16, 32, 64, 100, 128}},
           Case{"[Tm,255,1,2,3,4,5,6,277]", {1, 2, 3, 4, 5, 6, 255}},
           Case{"[Tm,277,277,277,277,277,277,277,255]", {255}},
           Case{"[Tm,255,254,253,252,251,250,249,248]", {248, 249, 250, 251, 252, 253, 254, 255}},
       }) {
    BandRig rig(c.commands);
    const auto pixels = rig.image.picture_pixels();
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 320);
    rig.frames(100);
    const auto s = rig.screen();
    for (std::size_t x = 0; x < 319; ++x) {
      const auto under = static_cast<std::uint8_t>(x);
      const std::uint8_t expected = c.guarded.contains(under) ? under : 9;
      ASSERT_EQ(s[96 * 320 + x], expected) << c.commands << " column " << x;
    }
  }
}

TEST(Composite, TheRowsABouncingBandLeavesShowThePicture) {
  BandRig rig("[Tw,0][Tt,20][Tb,60]");
  std::vector<int> rows;
  for (int frame = 0; frame < 200; ++frame) {
    rig.frames(1);
    const std::size_t top = rig.image.band_y();
    if (frame >= 100) rows.push_back(static_cast<int>(top));
    for (const auto& [x, y] : rig.text_pixels()) {
      ASSERT_TRUE(y >= top + 13 && y <= top + 20) << x << "," << y << " band at " << top;
    }
  }
  EXPECT_EQ(*std::ranges::min_element(rows), 21);
  EXPECT_EQ(*std::ranges::max_element(rows), 59);
}

TEST(Composite, ABandReachingBelowTheScreenDrawsOnlyItsRowsOnTheScreen) {
  struct Case {
    std::uint16_t band_y;
    std::size_t first_text_row;  // 0: none on the screen
  };
  for (const Case& c : {Case{166, 179}, Case{180, 193}, Case{190, 0}, Case{199, 0}, Case{200, 0},
                        Case{0xFFFF, 0}}) {
    BandRig rig;
    rig.image.band_y() = c.band_y;
    rig.frames(60);
    const auto text = rig.text_pixels();
    if (c.first_text_row == 0) {
      EXPECT_TRUE(text.empty()) << c.band_y;
    } else {
      ASSERT_FALSE(text.empty()) << c.band_y;
      EXPECT_EQ(text.front().second, c.first_text_row) << c.band_y;
      EXPECT_LE(text.back().second, 199u) << c.band_y;
    }
    // Video memory past the 64,000 bytes of the screen is never written.
    for (std::uint16_t offset = 64'000; offset < 64'000 + 1'000; ++offset) {
      ASSERT_EQ(rig.machine.read8({0xA000, offset}), 0) << c.band_y << " " << offset;
    }
  }
}

// Records, at each retrace, the screen pixel at the first text row of the band.
struct RetraceWatch : BandRig {
  void on_retrace(std::uint64_t /*frame*/) override { seen.push_back(screen(316, 93)); }
  std::vector<std::uint8_t> seen;
};

TEST(Composite, TheBandReachesTheScreenAfterTheRetraceWait) {
  RetraceWatch rig;
  rig.image.scroll_speed() = 4;
  scroller::scroller_update(rig.image, rig.machine);  // the first block enters at 316..323
  rig.seen.clear();
  scroller::composite_and_present(rig.image, rig.machine);
  ASSERT_FALSE(rig.seen.empty());
  EXPECT_EQ(rig.seen.back(), picture_at(316, 93));  // not yet written when the retrace began
  EXPECT_EQ(rig.screen(316, 93), 9);
}

}  // namespace
