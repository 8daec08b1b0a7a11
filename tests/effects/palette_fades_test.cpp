// The fade steps and the fade-in: what each step does to a component, that every step starts
// from the DAC, and the pace and end of the fade-in.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effects/transitions.h"
#include "effects_rig.h"

namespace {

using effects_test::ms;
using effects_test::Rig;
using effects_test::us;

TEST(FadeSteps, DownLowersEveryComponentAboveZeroByOne) {
  const struct {
    std::uint8_t before, after;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {40, 39}, {63, 62}};
  Rig rig;
  std::ranges::fill(rig.image.palette_scratch(), std::uint8_t{0xAA});  // left over: not used
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const std::uint8_t v = cases[k].before;
    rig.machine.vga().dac().set_entry(static_cast<std::uint8_t>(k), {v, v, v});
  }
  rig.machine.vga().dac().set_entry(200, {0, 63, 1});
  rig.run([&](hw::Bus& bus) { effects::fade_down_step(rig.image, bus); });
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const std::uint8_t v = cases[k].after;
    EXPECT_EQ(rig.machine.vga().dac().entry(static_cast<std::uint8_t>(k)), (pc::Rgb6{v, v, v}))
        << int{cases[k].before};
  }
  EXPECT_EQ(rig.machine.vga().dac().entry(200), (pc::Rgb6{0, 62, 0}));
}

TEST(FadeSteps, UpRaisesEveryComponentThatDiffersFromItsTarget) {
  const struct {
    std::uint8_t dac, target, after;
  } cases[] = {
      {0, 0, 0},    {0, 10, 1},   {9, 10, 10},
      {10, 10, 10}, {40, 20, 41},  // above its target: raised all the same
      {63, 20, 0},                 // 64 is kept as 0 by the DAC
      {63, 70, 0},                 // a target above 63 is never reached
  };
  Rig rig;
  const auto palette = rig.image.picture_palette();
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const std::uint8_t v = cases[k].dac;
    rig.machine.vga().dac().set_entry(static_cast<std::uint8_t>(k), {v, 5, v});
    palette[3 * k] = cases[k].target;
    palette[3 * k + 1] = 5;
    palette[3 * k + 2] = cases[k].target;
  }
  rig.run([&](hw::Bus& bus) { effects::fade_up_step(rig.image, bus); });
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const std::uint8_t v = cases[k].after;
    EXPECT_EQ(rig.machine.vga().dac().entry(static_cast<std::uint8_t>(k)), (pc::Rgb6{v, 5, v}))
        << int{cases[k].dac} << " toward " << int{cases[k].target};
  }
}

TEST(FadeSteps, EachStepStartsFromWhatTheDacHolds) {
  Rig rig;
  rig.machine.vga().dac().set_entry(9, {30, 30, 30});
  rig.run([&](hw::Bus& bus) { effects::fade_down_step(rig.image, bus); });
  rig.machine.vga().dac().set_entry(9, {50, 10, 0});  // as a palette command would
  rig.run([&](hw::Bus& bus) { effects::fade_down_step(rig.image, bus); });
  EXPECT_EQ(rig.machine.vga().dac().entry(9), (pc::Rgb6{49, 9, 0}));
}

// The fade-in as the picture transition, and at exit.
struct FadeInRun {
  Rig rig;
  std::vector<std::uint8_t> screen_at_end;
  std::array<pc::Rgb6, 256> dac_at_end{};
  std::size_t retraces = 0;
  std::vector<std::uint8_t> picture;

  FadeInRun(const std::string& table, std::uint8_t above_63) {
    rig.fill_picture();
    picture = rig.picture();
    rig.image.bytes()[0x61A3] = 9;
    rig.image.bytes()[0x61A4] = 9;
    rig.image.picture_palette()[3 * 5] = above_63;
    rig.set_range(0, 64, 127, 50, 0, 0);  // on, but the fade-in does not cycle
    if (table == "exit") rig.image.bytes()[0x61D6] = 2;
    rig.watch.transition_hook = [&, table](const std::string& t, const std::string& phase) {
      if (t != table || phase != "end") return;
      screen_at_end = rig.screen();
      dac_at_end = rig.dac();
    };
    rig.run_intro(0.0);
    retraces = rig.watch.retraces_during(rig.watch.transition(table));
  }
  pc::Rgb6 palette(std::size_t i) const {
    const auto p = rig.image.picture_palette();
    return {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
  }
};

TEST(FadeIn, CopiesThePictureThenTakesOneRetracePerStepToThePalette) {
  FadeInRun run("picture", 70);
  // 64,000 bytes to video memory (about 19 ms: one or two retraces), then 64 steps.
  EXPECT_GE(run.retraces, 65u);
  EXPECT_LE(run.retraces, 66u);
  const auto& fade = run.rig.watch.transition("picture");
  EXPECT_NEAR(static_cast<double>(fade.end.time - fade.begin.time) / 1e9, 0.913 + 0.019, 0.015);
  EXPECT_EQ(run.screen_at_end, run.picture);
  for (std::size_t i = 0; i < 256; ++i) {
    if (i == 5) continue;
    EXPECT_EQ(run.dac_at_end[i], run.palette(i)) << i;
  }
  EXPECT_EQ(run.dac_at_end[5].red, 0);  // 70: 63 after step 63, 64 written by step 64
  EXPECT_EQ(run.rig.counter(0), 1);     // only the one frame pass cycled
}

TEST(FadeIn, AtExitTheScreenTurnsToColour0UnderThePicturePalette) {
  FadeInRun run("exit", 63);
  EXPECT_GE(run.retraces, 65u);
  EXPECT_LE(run.retraces, 66u);
  EXPECT_EQ(run.screen_at_end, std::vector<std::uint8_t>(64'000, 0));
  for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(run.dac_at_end[i], run.palette(i)) << i;
}

// Entry 0's red at each retrace of a fade and 20 us after it, with the red at 63 as the fade
// begins (63 of the 64 steps change it). A step writes the DAC from entry 0's red on as soon as
// its retrace wait has returned, so that component changes only in the first microseconds of a
// retrace, never in the frame between two.
struct RedOfEntry0 {
  Rig rig;
  std::vector<std::uint8_t> at_retrace, just_after;
  std::size_t lit_over_another_screen = 0;  // samples with entry 0 lit over no whole picture

  RedOfEntry0(const std::string& table, std::uint8_t transition) {
    rig.fill_picture();
    const std::vector<std::uint8_t> picture = rig.picture();
    const auto bytes = rig.image.bytes();
    bytes[0x61A2] = table == "start" ? transition : 0;
    bytes[0x61A3] = table == "picture" ? transition : 0;
    bytes[0x61A4] = table == "exit" ? transition : 0;
    rig.image.picture_palette()[0] = 63;
    rig.machine.vga().dac().set_entry(0, {63, 0, 0});  // the text screen's
    bool fading = false;
    rig.watch.transition_hook = [&, table](const std::string& t, const std::string& phase) {
      if (t == table) fading = phase == "begin";
    };
    const auto red = [&] { return rig.machine.vga().dac().entry(0).red; };
    rig.watch.retrace_hook = [&] {
      if (!fading) return;
      at_retrace.push_back(red());
      rig.machine.set_alarm(rig.machine.now() + 20 * us);
    };
    rig.watch.alarm_hook = [&](pc::Nanoseconds) {
      if (!fading) return;
      just_after.push_back(red());
      if (table == "picture" && red() != 0 && rig.screen() != picture) ++lit_over_another_screen;
    };
    rig.run_intro(table == "exit" ? 0.3 : 0.0);
  }
  // Retraces in whose first 20 us entry 0 changed.
  std::size_t changes_in_retraces() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < just_after.size(); ++i) n += at_retrace[i] != just_after[i];
    return n;
  }
  // Frames, from 20 us after a retrace to the next retrace, in which it changed.
  std::size_t changes_between_retraces() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < at_retrace.size() && i < just_after.size(); ++i) {
      n += just_after[i] != at_retrace[i + 1];
    }
    return n;
  }
};

TEST(FadeSteps, EachStepWritesTheDacAsItsRetraceWaitReturns) {
  const struct {
    std::string table;
    std::uint8_t transition;
  } cases[] = {{"start", 1}, {"picture", 9}, {"exit", 10}};
  for (const auto& c : cases) {
    const RedOfEntry0 run(c.table, c.transition);
    ASSERT_GE(run.at_retrace.size(), 64u) << c.table;
    EXPECT_EQ(run.changes_in_retraces(), 63u) << c.table;
    EXPECT_EQ(run.changes_between_retraces(), 0u) << c.table;
  }
}

TEST(FadeIn, ThePictureIsWholeOnTheScreenBeforeTheFirstStepLightsIt) {
  const RedOfEntry0 run("picture", 9);
  ASSERT_EQ(run.changes_in_retraces(), 63u);
  EXPECT_EQ(run.lit_over_another_screen, 0u);
}

TEST(FadeIn, TheBlackoutIsOneUninterruptedTransfer) {
  Rig rig;
  rig.set_mode(0x13);
  rig.distinct_dac();
  std::vector<std::array<pc::Rgb6, 256>> seen;
  effects_test::TickProbe probe(rig.machine, [&] {
    if (seen.empty()) seen.push_back(rig.dac());
  });
  // The 769 port writes take about 0.8 ms; the first tick falls due 54.9 ms after power-on.
  const pc::Nanoseconds start = 54 * ms + 500'000;
  rig.machine.account(hw::Work::byte_move,
                      static_cast<std::uint32_t>((start - rig.machine.now()) / 25));
  rig.run([&](hw::Bus& bus) { effects::fade_in_picture(rig.image, bus); });
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::ranges::all_of(seen[0], [](pc::Rgb6 c) { return c == pc::Rgb6{}; }));
}

}  // namespace
