// The animated fade-out: 64 darkening steps with a frame pass between each two, its pace, and
// colours that change while it runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effects/transitions.h"
#include "effects_rig.h"

namespace {

using effects_test::Rig;

// The test card's exit (the fade-out) after a keystroke in the main loop.
struct FadeOutRun {
  Rig rig;
  std::array<pc::Rgb6, 256> dac_at_end{};
  std::size_t passes_before = 0;  // frame passes before the fade-out began

  FadeOutRun() {
    rig.watch.transition_hook = [&](const std::string& table, const std::string& phase) {
      if (table != "exit") return;
      if (phase == "begin") passes_before = rig.watch.frames.size();
      if (phase == "end") dac_at_end = rig.dac();
    };
  }
  void go() { rig.run_intro(3.2); }  // after the test card's row wipe (about 2.9 s)
  const effects_test::Transition& fade() const { return rig.watch.transition("exit"); }
  bool black_at_end() const {
    return std::ranges::all_of(dac_at_end, [](pc::Rgb6 c) { return c == pc::Rgb6{}; });
  }
};

TEST(FadeOutAnimated, SixtyFourStepsOfThreeRetracesWithAFramePassBetweenEachTwo) {
  FadeOutRun run;
  run.go();
  ASSERT_EQ(run.rig.image.bytes()[0x61A4], 10);
  const auto& fade = run.fade();
  EXPECT_EQ(run.rig.watch.frames_during(fade), 63u);
  // Each step: the fade step's wait, cycle_step's and the present's, each in a fresh retrace;
  // the last step has no frame after it.
  EXPECT_NEAR(static_cast<double>(run.rig.watch.retraces_during(fade)), 190.0, 1.0);
  std::vector<pc::Nanoseconds> marks{fade.begin.time};
  for (const pc::Nanoseconds f : run.rig.watch.frames) {
    if (f > fade.begin.time && f < fade.end.time) marks.push_back(f);
  }
  marks.push_back(fade.end.time);
  for (std::size_t i = 1; i + 1 < marks.size(); ++i) {
    EXPECT_EQ(run.rig.watch.retraces_between(marks[i - 1], marks[i]), 3u) << "step " << i;
  }
  EXPECT_EQ(run.rig.watch.retraces_between(marks[marks.size() - 2], marks.back()), 1u);
  EXPECT_TRUE(run.black_at_end());
}

TEST(FadeOutAnimated, AnEntrySetBetweenStepsFallsFromItsNewValue) {
  const struct {
    std::size_t after_step;
    std::uint8_t value, at_end;
  } cases[] = {{1, 30, 0}, {20, 50, 6}, {60, 50, 46}, {63, 63, 62}};
  for (const auto& c : cases) {
    FadeOutRun run;
    // Frame pass s of the fade-out runs between its steps s and s + 1.
    run.rig.watch.frame_hook = [&](std::size_t n) {
      if (run.passes_before != 0 && n == run.passes_before + c.after_step) {
        run.rig.machine.vga().dac().set_entry(5, {c.value, c.value, 0});
      }
    };
    run.go();
    EXPECT_EQ(run.dac_at_end[5], (pc::Rgb6{c.at_end, c.at_end, 0}))
        << "set to " << int{c.value} << " after step " << c.after_step;
  }
}

TEST(FadeOutAnimated, CyclingGoesOnAndEachStepDarkensTheRotatedColours) {
  FadeOutRun run;
  run.rig.image.bytes()[0x61A3] = 0;  // the picture at once: a full-ring rotation slows a wipe
  run.rig.set_range(0, 10, 9, 1, 1);  // all 256 entries toward lower indices, every pass
  std::array<pc::Rgb6, 256> at_pass_10{}, at_pass_11{};
  run.rig.watch.frame_hook = [&](std::size_t n) {
    if (run.passes_before == 0) return;
    if (n == run.passes_before + 10) at_pass_10 = run.rig.dac();
    if (n == run.passes_before + 11) at_pass_11 = run.rig.dac();
  };
  run.go();
  // Between the two passes: fade step 11, then one rotation.
  const auto lowered = [](std::uint8_t v) { return static_cast<std::uint8_t>(v == 0 ? 0 : v - 1); };
  int lit = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    const pc::Rgb6 from = at_pass_10[(i + 1) % 256];
    EXPECT_EQ(at_pass_11[i], (pc::Rgb6{lowered(from.red), lowered(from.green), lowered(from.blue)}))
        << i;
    lit += from.red + from.green + from.blue > 0 ? 1 : 0;
  }
  EXPECT_GT(lit, 200);
  EXPECT_TRUE(run.black_at_end());
}

TEST(FadeOutAnimated, AsTheStartUpTransitionItRunsItsFramesAndLeavesTheScreenDark) {
  Rig rig;
  rig.image.bytes()[0x61A3] = 10;
  rig.image.bytes()[0x61A4] = 0;
  std::array<pc::Rgb6, 256> dac_at_end{};
  rig.watch.transition_hook = [&](const std::string& table, const std::string& phase) {
    if (table == "picture" && phase == "end") dac_at_end = rig.dac();
  };
  EXPECT_EQ(rig.run_intro(0.0), 0);
  EXPECT_EQ(rig.watch.frames_during(rig.watch.transition("picture")), 63u);
  EXPECT_TRUE(std::ranges::all_of(dac_at_end, [](pc::Rgb6 c) { return c == pc::Rgb6{}; }));
}

}  // namespace
