// The screen as a viewer sees it at one moment: graphics or text, the DAC widened, blanking.

#include "run/screen_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace {

void set_mode(pc::Machine& m, std::uint8_t mode) {
  hw::Registers r;
  r.set_ax(0x00, mode);
  m.interrupt(0x10, r);
}

void set_dac(pc::Machine& m, std::uint8_t index, std::uint8_t red, std::uint8_t green,
             std::uint8_t blue) {
  m.out8(0x3C8, index);
  m.out8(0x3C9, red);
  m.out8(0x3C9, green);
  m.out8(0x3C9, blue);
}

void blank(pc::Machine& m) {
  m.out8(0x3C4, 0x01);
  const std::uint8_t value = m.in8(0x3C5);
  m.out8(0x3C5, static_cast<std::uint8_t>(value | 0x20));
}

std::uint8_t at(const view::IndexedImage& image, int x, int y) {
  return image.pixels.at(static_cast<std::size_t>(y * image.width + x));
}

TEST(ScreenImage, GraphicsModeIsTheIndexedFrameWithTheDacWidened) {
  pc::Machine m;
  set_mode(m, 0x13);
  m.write8({0xA000, 2 * 320 + 5}, 7);
  m.write8({0xA000, 199 * 320 + 319}, 255);
  set_dac(m, 7, 63, 32, 1);
  set_dac(m, 255, 16, 48, 0);

  const view::IndexedImage image = run::capture_screen(m);
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 200);
  ASSERT_EQ(image.pixels.size(), 64'000U);
  EXPECT_EQ(at(image, 5, 2), 7);
  EXPECT_EQ(at(image, 319, 199), 255);
  EXPECT_EQ(at(image, 4, 2), 0);
  EXPECT_EQ(image.palette[7], (view::Rgb8{255, 130, 4}));
  EXPECT_EQ(image.palette[255], (view::Rgb8{65, 195, 0}));
  EXPECT_EQ(image.palette[0], (view::Rgb8{0, 0, 0}));
}

TEST(ScreenImage, TextModeIsNineDotCellsInAttributeColours) {
  pc::Machine m;  // text mode 03h at power-on
  // A full block (line-graphics code DBh) in yellow on red, row 1, column 2.
  m.write8({0xB800, 2 * (80 + 2)}, 0xDB);
  m.write8({0xB800, 2 * (80 + 2) + 1}, 0x4E);

  const view::IndexedImage image = run::capture_screen(m);
  ASSERT_EQ(image.width, 720);
  ASSERT_EQ(image.height, 400);
  // Foreground 14 is DAC entry 3Eh in mode 03h, bright yellow; the ninth dot repeats the
  // eighth for C0h..DFh.
  for (const int x : {18, 25, 26}) {
    for (const int y : {16, 31}) EXPECT_EQ(at(image, x, y), 0x3E) << x << "," << y;
  }
  EXPECT_EQ(at(image, 27, 16), 0);  // the next cell: a space on black
  EXPECT_EQ(image.palette[0x3E], (view::Rgb8{255, 255, 85}));
  EXPECT_EQ(image.palette[0x04], (view::Rgb8{170, 0, 0}));
}

TEST(ScreenImage, TextCursorBlinksWithTheDisplayFrameOfTheMoment) {
  pc::Machine m;  // the prompt "C:\>" with the cursor in row 0, column 4, scan lines 13-14
  view::IndexedImage image;
  const struct {
    std::uint64_t frame;
    std::uint8_t dot;
  } cases[] = {{0, 7}, {7, 7}, {8, 0}, {15, 0}, {16, 7}};
  for (const auto& c : cases) {
    run::capture_screen(m.vga(), c.frame, image);
    EXPECT_EQ(at(image, 36, 13), c.dot) << "frame " << c.frame;
    EXPECT_EQ(at(image, 36, 12), 0) << "frame " << c.frame;
  }
  // 120 ms after power-on is display frame 8 (frames last 14.27 ms): the cursor is off.
  m.account(hw::Work::byte_move, 120'000'000 / 25);
  EXPECT_EQ(at(run::capture_screen(m), 36, 13), 0);
}

TEST(ScreenImage, BlankedDisplayIsAllBlackInEitherMode) {
  for (const std::uint8_t mode : {std::uint8_t{0x03}, std::uint8_t{0x13}}) {
    pc::Machine m;
    set_mode(m, mode);
    m.write8({0xA000, 0}, 9);
    m.write8({0xB800, 0}, 0xDB);
    m.write8({0xB800, 1}, 0x1F);
    blank(m);
    const view::IndexedImage image = run::capture_screen(m);
    EXPECT_EQ(image.width, mode == 0x13 ? 320 : 720);
    EXPECT_TRUE(std::ranges::all_of(image.pixels, [](std::uint8_t p) { return p == 0; }));
    EXPECT_TRUE(std::ranges::all_of(image.palette, [](const view::Rgb8& c) {
      return c == view::Rgb8{0, 0, 0};
    }));
  }
}

}  // namespace
