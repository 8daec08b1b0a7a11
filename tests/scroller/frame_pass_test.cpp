// The pace of the frame loop on the period PC's costs: a pass takes two display frames as long
// as its work fits in one, and more when it does not.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/intro_image.h"
#include "pc/machine.h"
#include "platform/timer_tone_keyboard.h"
#include "platform/vga_display.h"
#include "run/intro_run.h"
#include "scroller_rig.h"
#include "support/fresh_image.h"
#include "support/keyed_run.h"

namespace {

// Runs the whole program with `script` until a key at `key_at` seconds and returns the display
// frame of each frame pass of the main loop.
struct PassTimes : pc::MachineObserver {
  void on_event(pc::Nanoseconds time, const hw::TraceEvent& event) override {
    if (event.name == "frame" && !exiting) frames.push_back(pc::timing::frame_at(time));
    if (event.name == "key") exiting = true;
  }
  std::vector<std::uint64_t> frames;
  bool exiting = false;
};

std::vector<std::uint64_t> pass_frames(const std::string& script, double key_at,
                                       void (*set_up)(const image::IntroImage&) = nullptr) {
  run::IntroRun intro(test_support::fresh_image());
  PassTimes times;
  intro.watch_machine(times);
  const image::IntroImage& image = intro.image();
  image.picture_transition() = 0;
  std::ranges::fill(image.script_text(), std::uint8_t{0});
  std::ranges::copy(script, image.script_text().begin());
  for (std::size_t i = 0; i < image.picture_pixels().size(); ++i) {
    image.picture_pixels()[i] = static_cast<std::uint8_t>(i % 7);
  }
  if (set_up != nullptr) set_up(image);
  EXPECT_EQ(test_support::run_with_key_at(intro, key_at), 0);
  return times.frames;
}

std::vector<std::uint64_t> gaps(const std::vector<std::uint64_t>& frames) {
  std::vector<std::uint64_t> out;
  for (std::size_t i = 1; i < frames.size(); ++i) out.push_back(frames[i] - frames[i - 1]);
  return out;
}

TEST(FramePass, TakesTwoDisplayFramesWhateverTheScrollerShows) {
  const std::string blocks(40, '\xDB');
  for (const std::string& script : {
           std::string("[END]"),
           "[Tc,9][Tw,0]" + blocks + "[END]",
           // The heaviest band: every glyph-area pixel of every column painted, colours
           // protected, the band bouncing, commands at every character.
           "[Tf,2][Td,1][Tr,320][Tw,0][Tm,1,2,3,4,5,6,7,8]" + std::string(4, '\xDB') +
               "[Tc,9]\xDB[Ti,8,20]\xDB[Pc,3,1,2,3]\xDB[Pr,0,256]\xDB[Tg,4,1,2,3,4,5,6,7,8,9,10,"
               "11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,"
               "38]\xDB[Ts,2]\xDB[Ts,1][END]",
       }) {
    const auto frames = pass_frames(script, 4.0);
    ASSERT_GT(frames.size(), 130u);
    for (const std::uint64_t gap : gaps(frames)) ASSERT_EQ(gap, 2u) << script;
  }
}

TEST(FramePass, ThirtyFivePassesAVirtualSecond) {
  const auto frames = pass_frames("[Tc,9]" + std::string(40, 'W') + "[END]", 10.0);
  // 10 s at 70.086 display frames a second, two a pass.
  EXPECT_GE(frames.size(), 349u);
  EXPECT_LE(frames.size(), 351u);
}

TEST(FramePass, AWaitHoldsOnePassAndTheRestKeepTheirPace) {
  // Nine characters a pass of the text, one every two frame passes at speed 4.
  const auto frames = pass_frames("AB[Sw,100]CDEFGH[END]", 5.0);
  const auto g = gaps(frames);
  std::vector<std::size_t> waits;
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (g[i] == 2) continue;
    waits.push_back(i);
    EXPECT_GE(g[i], 72u) << i;  // 19 tick changes, just over a second, plus the pass itself
    EXPECT_LE(g[i], 77u) << i;
  }
  ASSERT_GE(waits.size(), 2u);
  for (std::size_t k = 1; k < waits.size(); ++k) EXPECT_EQ(waits[k] - waits[k - 1], 18u);
}

TEST(FramePass, WorkBeyondAFrameSlowsThePass) {
  // Each character restores the whole palette twenty times: 15,360 DAC writes, about 15 ms.
  std::string heavy;
  for (int i = 0; i < 20; ++i) heavy += "[Pr,0,256]";
  const auto frames = pass_frames(heavy + "X[END]", 3.0);
  const auto g = gaps(frames);
  EXPECT_TRUE(std::ranges::all_of(g, [](std::uint64_t v) { return v == 2 || v == 3; }));
  EXPECT_GT(std::ranges::count(g, 3u), 20);
}

}  // namespace

// What the frame loop leaves for palette cycling: cycle_step's retrace wait and `entries` DAC
// entries moved as a rotation moves them (read one entry, write it to its neighbour, interrupts
// off around each), then the scroller's three operations and the keyboard poll.
std::vector<std::uint64_t> passes_with_rotation(std::size_t entries, const std::string& script) {
  scroller_test::ScrollerRig rig;
  rig.script(script);
  scroller::setup_font(rig.image, rig.machine);
  rig.frames(80);  // the text across the whole band first
  std::vector<std::uint64_t> frames;
  for (int pass = 0; pass < 20; ++pass) {
    platform::wait_retrace(rig.machine);
    for (std::size_t k = 0; k < entries; ++k) {
      const auto i = static_cast<std::uint8_t>(k);
      rig.machine.cli();
      rig.machine.out8(0x3C7, static_cast<std::uint8_t>(i + 1));
      const std::uint8_t red = rig.machine.in8(0x3C9);
      const std::uint8_t green = rig.machine.in8(0x3C9);
      const std::uint8_t blue = rig.machine.in8(0x3C9);
      rig.machine.out8(0x3C8, i);
      rig.machine.out8(0x3C9, red);
      rig.machine.out8(0x3C9, green);
      rig.machine.out8(0x3C9, blue);
      rig.machine.sti();
    }
    rig.frames(1);
    platform::key_waiting(rig.machine);
    frames.push_back(pc::timing::frame_at(rig.machine.now()));
  }
  return frames;
}

TEST(FramePass, ALineOfTextLeavesRoomForAbout1500RotatedEntries) {
  const std::string line = "[Tc,9]The quick brown fox jumps over the lazy dog. [END]";
  for (const std::uint64_t gap : gaps(passes_with_rotation(1'350, line))) EXPECT_EQ(gap, 2u);
  for (const std::uint64_t gap : gaps(passes_with_rotation(1'600, line))) EXPECT_EQ(gap, 3u);
}

TEST(FramePass, AFullBandLeavesRoomForAbout700RotatedEntries) {
  // Every glyph-area pixel of every column painted: a protected-colour test for each.
  const std::string full = "[Tf,2][Td,1][Tc,9]" + std::string(60, '\xDB') + "[END]";
  for (const std::uint64_t gap : gaps(passes_with_rotation(550, full))) EXPECT_EQ(gap, 2u);
  for (const std::uint64_t gap : gaps(passes_with_rotation(900, full))) EXPECT_EQ(gap, 3u);
}
