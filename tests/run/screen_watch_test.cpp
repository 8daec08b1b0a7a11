// When a run needs to take the emulated display again.

#include "run/screen_watch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

TEST(ScreenWatch, TextModeSaysChangedOnlyWhenWhatScanOutReadsChanged) {
  struct Case {
    std::string what;
    std::function<void(pc::Vga&)> change;
    std::uint64_t frame;  // the display frame of the second look
    bool changed;
    std::function<void(pc::Vga&)> before = [](pc::Vga&) {};  // before the first look
  };
  const std::vector<Case> cases{
      {"nothing, a frame later", [](pc::Vga&) {}, 1, false},
      {"nothing, to the last frame of the cursor's phase", [](pc::Vga&) {}, 7, false},
      {"nothing, but the cursor's phase turns", [](pc::Vga&) {}, 8, true},
      {"nothing, but the blinking turns", [](pc::Vga&) {}, 16, true},
      {"the last character", [](pc::Vga& v) { v.write_memory(0xB8000 + 3'998, 'x'); }, 0, true},
      {"an attribute", [](pc::Vga& v) { v.write_memory(0xB8001, 0x1F); }, 0, true},
      {"a glyph's dots in plane 2",
       [](pc::Vga& v) { v.write_memory(0xA0000 + 'A' * 32 + 5, 0x81); }, 0, true,
       [](pc::Vga& v) {
         v.out8(0x3C4, 0x02);  // map mask: plane 2 only
         v.out8(0x3C5, 0x04);
         v.out8(0x3CE, 0x06);  // graphics miscellaneous: A0000h, no odd/even
         v.out8(0x3CF, 0x04);
         v.out8(0x3C4, 0x04);  // memory mode: sequential
         v.out8(0x3C5, 0x06);
       }},
      {"one step of blue in the DAC",
       [](pc::Vga& v) {
         v.dac().set_entry(7, {0, 0, 1});
       },
       0, true},
      {"the display start address",
       [](pc::Vga& v) {
         v.out8(0x3D4, 0x0C);
         v.out8(0x3D5, 0x01);
       },
       0, true},
  };
  for (const Case& c : cases) {
    pc::Vga vga;  // powers on in text mode
    c.before(vga);
    run::ScreenWatch watch;
    EXPECT_TRUE(watch.changed(vga, 0)) << c.what;
    EXPECT_FALSE(watch.changed(vga, 0)) << c.what;
    c.change(vga);
    EXPECT_EQ(watch.changed(vga, c.frame), c.changed) << c.what;
    EXPECT_FALSE(watch.changed(vga, c.frame)) << c.what << ", looked at again";
    watch.reset();
    EXPECT_TRUE(watch.changed(vga, c.frame)) << c.what << ", after a reset";
  }
}

TEST(ScreenWatch, GraphicsModeSaysChangedForAWriteAndNotForTheFrames) {
  pc::Vga vga;
  vga.set_mode(0x13);
  run::ScreenWatch watch;
  EXPECT_TRUE(watch.changed(vga, 0));
  // The blinking is the text mode's: sixteen frames later the picture is the same.
  EXPECT_FALSE(watch.changed(vga, 16));
  vga.write_memory(0xA0000 + 63'999, 1);
  EXPECT_TRUE(watch.changed(vga, 16));
  EXPECT_FALSE(watch.changed(vga, 17));
  vga.dac().set_entry(1, {1, 2, 3});
  EXPECT_TRUE(watch.changed(vga, 17));
  // And back in text mode the blinking counts again.
  vga.set_mode(0x03);
  EXPECT_TRUE(watch.changed(vga, 17));
  EXPECT_FALSE(watch.changed(vga, 23));
  EXPECT_TRUE(watch.changed(vga, 24));
}

}  // namespace
