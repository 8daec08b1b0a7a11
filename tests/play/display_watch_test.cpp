// When the window needs to take the emulated display again.

#include "play/display_watch.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayWatch, SaysChangedOnlyWhenMemoryRegistersOrDacChanged) {
  pc::Vga vga;
  vga.set_mode(0x13);
  play::DisplayWatch watch;
  EXPECT_TRUE(watch.changed(vga));
  EXPECT_FALSE(watch.changed(vga));

  vga.write_memory(0xA0000 + 63'999, 1);  // the last pixel
  EXPECT_TRUE(watch.changed(vga));
  EXPECT_FALSE(watch.changed(vga));

  vga.dac().set_entry(255, {0, 0, 1});  // one step of blue
  EXPECT_TRUE(watch.changed(vga));
  EXPECT_FALSE(watch.changed(vga));

  vga.out8(0x3D4, 0x0C);  // display start address, high byte
  vga.out8(0x3D5, 0x01);
  EXPECT_TRUE(watch.changed(vga));
  EXPECT_FALSE(watch.changed(vga));

  watch.reset();
  EXPECT_TRUE(watch.changed(vga));
}

TEST(DisplayWatch, TextModeIsAlwaysTakenAgain) {
  pc::Vga vga;  // powers on in text mode
  play::DisplayWatch watch;
  EXPECT_TRUE(watch.changed(vga));
  EXPECT_TRUE(watch.changed(vga));
}

}  // namespace
