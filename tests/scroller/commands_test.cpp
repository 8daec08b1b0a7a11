// What each command of the script does to the image, the DAC, the screen, the music and the
// clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/timer_tone_keyboard.h"
#include "scroller/scroller.h"
#include "scroller_rig.h"

namespace {

using scroller_test::ScrollerRig;

TEST(CycleCommands, StoreTheirValuesModulo256InTheirRange) {
  ScrollerRig rig;
  rig.image.cycle_counter()[3] = 9;
  rig.run_commands("[Cc,3,250,300,1,200]");
  EXPECT_EQ(rig.image.cycle_first()[3], 250);
  EXPECT_EQ(rig.image.cycle_last()[3], 44);
  EXPECT_EQ(rig.image.cycle_mode()[3], 1);
  EXPECT_EQ(rig.image.cycle_delay()[3], -56);  // 200 as a signed byte
  EXPECT_EQ(rig.image.cycle_counter()[3], 9);  // untouched

  struct Case {
    std::string command;
    std::size_t range;
    int first, last, delay, mode;
  };
  for (const Case& c : {Case{"[Cs,15,7]", 15, 21, 21, 7, 2}, Case{"[Cd,0,1]", 0, 21, 21, 21, 1},
                        Case{"[Cf,4,260]", 4, 4, 21, 21, 2}, Case{"[Cl,5,9]", 5, 21, 9, 21, 2}}) {
    ScrollerRig one;
    one.run_commands(c.command);
    EXPECT_EQ(one.image.cycle_first()[c.range], c.first) << c.command;
    EXPECT_EQ(one.image.cycle_last()[c.range], c.last) << c.command;
    EXPECT_EQ(one.image.cycle_delay()[c.range], c.delay) << c.command;
    EXPECT_EQ(one.image.cycle_mode()[c.range], c.mode) << c.command;
  }
}

TEST(CycleCommands, ARangeIndexAbove15ChangesNothing) {
  ScrollerRig rig;
  const std::vector<std::uint8_t> before(rig.image.bytes().begin() + 0x61A6,
                                         rig.image.bytes().begin() + 0x61F9);
  rig.run_commands("[Cc,16,1,2,3,4][Cs,300,5][Cd,9999,1][Cf,17,3][Cl,255,3]");
  EXPECT_EQ(rig.events.size(), 6u);  // five commands carried out, then the character
  EXPECT_EQ(std::vector<std::uint8_t>(rig.image.bytes().begin() + 0x61A6,
                                      rig.image.bytes().begin() + 0x61F9),
            before);
}

TEST(PaletteCommands, SetOneEntryAndRestoreRunsFromThePicturePalette) {
  ScrollerRig rig;
  const auto palette = rig.image.picture_palette();
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i % 61);
  const std::vector<std::uint8_t> picture_palette(palette.begin(), palette.end());
  const auto dac = [&](int i) {
    return rig.machine.vga().dac().entry(static_cast<std::uint8_t>(i));
  };
  const auto picture = [&](std::size_t i) {
    return pc::Rgb6{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
  };

  rig.run_commands("[Pc,260,63,0,31]");  // entry 4
  EXPECT_EQ(dac(4), (pc::Rgb6{63, 0, 31}));
  EXPECT_EQ(std::vector<std::uint8_t>(rig.image.rgb_temp().begin(), rig.image.rgb_temp().end()),
            (std::vector<std::uint8_t>{63, 0, 31}));
  EXPECT_EQ(std::vector<std::uint8_t>(palette.begin(), palette.end()), picture_palette);

  rig.run_commands("[Pr,4,1]");
  EXPECT_EQ(dac(4), picture(4));

  // A run past entry 255 stops there; entries 0.. keep what they had.
  for (const int i : {0, 1, 2, 3, 250, 255}) {
    rig.run_commands("[Pc," + std::to_string(i) + ",1,2,3]");
  }
  rig.run_commands("[Pr,250,10]");
  EXPECT_EQ(dac(250), picture(250));
  EXPECT_EQ(dac(255), picture(255));
  for (int i : {0, 1, 2, 3}) EXPECT_EQ(dac(i), (pc::Rgb6{1, 2, 3})) << i;

  rig.run_commands("[Pc,7,1,2,3][Pr,7,0]");  // a count of 0 sets nothing
  EXPECT_EQ(dac(7), (pc::Rgb6{1, 2, 3}));
}

TEST(TextCommands, SpeedWindowBoundsMarginAndBounceStoreTheirValues) {
  ScrollerRig rig;
  rig.run_commands("[Tl,100][Tr,200][Tt,7][Tb,9999][Tv,3]");
  EXPECT_EQ(rig.image.window_left(), 100);
  EXPECT_EQ(rig.image.window_right(), 200);
  EXPECT_EQ(rig.image.y_min(), 7);
  EXPECT_EQ(rig.image.y_max(), 9999);
  EXPECT_EQ(rig.image.top_margin(), 3);
  rig.run_commands("[Tf,0]");
  EXPECT_EQ(rig.image.top_margin(), 12);  // the next T f recomputes the margin

  // The window and the bounds are words: a value of 256 or more is kept whole.
  rig.run_commands("[Tl,300][Tr,400][Tt,300][Tb,256]");
  EXPECT_EQ(rig.image.window_left(), 300);
  EXPECT_EQ(rig.image.window_right(), 400);
  EXPECT_EQ(rig.image.y_min(), 300);
  EXPECT_EQ(rig.image.y_max(), 256);

  for (const auto& [n, speed, words] : {std::tuple{0, 2, 163}, std::tuple{1, 4, 162},
                                        std::tuple{2, 8, 160}, std::tuple{3, 8, 160}}) {
    rig.run_commands("[Ts," + std::to_string(n) + "]");
    EXPECT_EQ(rig.image.scroll_speed(), speed) << n;
    EXPECT_EQ(rig.image.row_move_words(), words) << n;
  }
  rig.run_commands("[Td,256]");
  EXPECT_EQ(rig.image.double_height(), 0);
  rig.run_commands("[Td,2]");
  EXPECT_EQ(rig.image.double_height(), 2);
  EXPECT_EQ(rig.image.glyph_height(), 16);
}

TEST(TextCommands, BounceWith3SwapsTheDirections) {
  struct Case {
    std::uint8_t before;
    std::string commands;
    std::uint8_t after;
  };
  for (const Case& c : {Case{0, "[Tw,3]", 1}, Case{1, "[Tw,3]", 0}, Case{0, "[Tw,3][Tw,3]", 0},
                        Case{1, "[Tw,3][Tw,3]", 1}, Case{4, "[Tw,3]", 1}, Case{7, "[Tw,3]", 0},
                        Case{4, "[Tw,259]", 1}, Case{4, "[Tw,0]", 0}, Case{0, "[Tw,4]", 4},
                        Case{0, "[Tw,300]", 44}}) {
    ScrollerRig rig;
    rig.image.bounce_mode() = c.before;
    rig.run_commands(c.commands);
    EXPECT_EQ(rig.image.bounce_mode(), c.after) << int{c.before} << " " << c.commands;
  }
}

TEST(TextCommands, ProtectedColoursGoInReverseOrder) {
  ScrollerRig rig;
  rig.run_commands("[Tm,1,2,3,4,5,6,7,277]");
  const std::vector<std::uint16_t> expected{277, 7, 6, 5, 4, 3, 2, 1};
  for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(rig.image.protected_colours()[k], expected[k]) << k;
  for (std::uint8_t p = 1; p <= 7; ++p) EXPECT_TRUE(scroller::is_protected(rig.image, p)) << int{p};
  EXPECT_FALSE(scroller::is_protected(rig.image, 0));
  EXPECT_FALSE(scroller::is_protected(rig.image, 21));  // 277 = 0x115 matches no colour
  EXPECT_FALSE(scroller::is_protected(rig.image, 8));
}

TEST(MusicCommand, SwitchesRestartsAndStopsTheSong) {
  struct Case {
    std::string command;
    std::uint8_t music_switch;
    std::uint16_t event_index;
    bool tone_off;
  };
  for (const Case& c : {Case{"[M,1]", 1, 7, false}, Case{"[M,5]", 5, 7, false},
                        Case{"[M,0]", 0, 7, false}, Case{"[M,256]", 0, 7, false},
                        Case{"[M,2]", 1, 0xFFFF, true}, Case{"[M,258]", 1, 0xFFFF, true}}) {
    ScrollerRig rig;
    rig.image.event_index() = 7;
    rig.image.music_switch() = 9;
    platform::tone_on(rig.machine);
    rig.run_commands(c.command);
    EXPECT_EQ(rig.image.music_switch(), c.music_switch) << c.command;
    EXPECT_EQ(rig.image.event_index(), c.event_index) << c.command;
    EXPECT_EQ(rig.machine.speaker().state().sounding, !c.tone_off) << c.command;
  }
}

TEST(ScreenCommands, BlankAndUnblankTheDisplay) {
  ScrollerRig rig;
  rig.run_commands("[Sb,0]");
  EXPECT_FALSE(rig.machine.vga().screen_enabled());
  rig.run_commands("[Sb,1]");
  EXPECT_TRUE(rig.machine.vga().screen_enabled());
  rig.run_commands("[Sb,256]");
  EXPECT_FALSE(rig.machine.vga().screen_enabled());
  rig.run_commands("[Sb,7]");
  EXPECT_TRUE(rig.machine.vga().screen_enabled());
}

class TickCounter final : public hw::InterruptRoutine {
 public:
  void run() override { ++ticks; }
  int ticks = 0;
};

TEST(ScreenCommands, WaitHoldsTheScrollerWhileTheTickGoesOn) {
  ScrollerRig rig;
  TickCounter tick;
  platform::set_interrupt_vector(rig.machine, platform::tick_vector, rig.machine.address_of(tick));
  const pc::Nanoseconds start = rig.machine.now();
  rig.run_commands("[Sw,100]");  // floor(106 x 182 / 1000) = 19 tick changes
  const double seconds = static_cast<double>(rig.machine.now() - start) / 1e9;
  EXPECT_GT(seconds, 18 * 0.0549);
  EXPECT_LT(seconds, 19 * 0.0550);
  EXPECT_GE(tick.ticks, 18);
  EXPECT_LE(tick.ticks, 19);
}

}  // namespace
