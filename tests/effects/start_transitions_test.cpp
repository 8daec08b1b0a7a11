// The text-screen start transitions: the palette fade, the font shifts byte by byte and step by
// step, their pace in retraces and ticks, and what they leave alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effects/transitions.h"
#include "effects_rig.h"

namespace {

using effects_test::ms;
using effects_test::Rig;

TEST(StartTransitions, PaletteFadeTakesOneRetracePerStepAndLeavesEveryEntryBlack) {
  Rig rig;
  rig.image.bytes()[0x61A2] = 1;
  std::array<pc::Rgb6, 256> dac_at_end{};
  rig.watch.transition_hook = [&](const std::string& table, const std::string& phase) {
    if (table == "start" && phase == "end") dac_at_end = rig.dac();
  };
  // The text mode's DAC: the 64 EGA colours and the 256-colour default palette above them.
  ASSERT_NE(rig.machine.vga().dac().entry(200), pc::Rgb6{});
  rig.run_intro(0.0);
  EXPECT_EQ(rig.watch.retraces_during(rig.watch.transition("start")), 64u);
  for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(dac_at_end[i], pc::Rgb6{}) << i;
}

// Character set 0 is the first 8 KiB of plane 2; the other sets lie behind it.
struct FontRun {
  Rig rig;
  std::vector<std::uint8_t> set0_at_end, rest_at_end, text_at_end;
  std::vector<std::uint8_t> rest_before, text_before;

  explicit FontRun(std::uint8_t entry) {
    rig.image.bytes()[0x61A2] = entry;
    const auto plane2 = rig.machine.vga().plane(2);
    std::fill(plane2.begin() + 0x2000, plane2.end(), std::uint8_t{0x5A});
    rest_before.assign(plane2.begin() + 0x2000, plane2.end());
    text_before = text();
    rig.watch.transition_hook = [&](const std::string& table, const std::string& phase) {
      if (table != "start" || phase != "end") return;
      const auto plane = rig.machine.vga().plane(2);
      set0_at_end.assign(plane.begin(), plane.begin() + 0x2000);
      rest_at_end.assign(plane.begin() + 0x2000, plane.end());
      text_at_end = text();
    };
    rig.run_intro(0.0);
  }
  std::vector<std::uint8_t> text() const {
    std::vector<std::uint8_t> cells;
    for (int p = 0; p < 2; ++p) {
      const auto plane = rig.machine.vga().plane(p);
      cells.insert(cells.end(), plane.begin(), plane.begin() + 4000);
    }
    return cells;
  }
};

TEST(StartTransitions, FontShiftsTakeTwoTicksAStepAndEmptyCharacterSet0Only) {
  for (const std::uint8_t entry : {std::uint8_t{2}, std::uint8_t{3}}) {
    FontRun run(entry);
    const auto& shift = run.rig.watch.transition("start");
    EXPECT_EQ(shift.end.ticks - shift.begin.ticks, 16u) << "entry " << int{entry};
    // Begun at power-on, well before the first tick: two whole tick periods a step, and the
    // last load (16 x 54.9 ms + about 2.5 ms).
    const double seconds = static_cast<double>(shift.end.time - shift.begin.time) / 1e9;
    EXPECT_GE(seconds, 0.879) << "entry " << int{entry};
    EXPECT_LE(seconds, 0.885) << "entry " << int{entry};
    EXPECT_EQ(run.set0_at_end, std::vector<std::uint8_t>(0x2000, 0)) << "entry " << int{entry};
    EXPECT_EQ(run.rest_at_end, run.rest_before) << "entry " << int{entry};
    EXPECT_EQ(run.text_at_end, run.text_before) << "entry " << int{entry};
  }
}

TEST(StartTransitions, AFontShiftBegunJustBeforeATickTakesFifteenTickPeriods) {
  Rig rig;
  // The first step's save and shift end at about 54.5 ms, just before the first tick (54.9 ms):
  // its first tick change comes at once.
  rig.machine.account(hw::Work::byte_move, 50'000'000 / 25);
  const pc::Nanoseconds begin = rig.machine.now();
  rig.run([&](hw::Bus& bus) { effects::start_font_shift_left(rig.image, bus); });
  const double seconds = static_cast<double>(rig.machine.now() - begin) / 1e9;
  EXPECT_EQ(rig.machine.ticks_delivered(), 16u);
  EXPECT_GE(seconds, 0.82);
  EXPECT_LE(seconds, 0.84);
}

TEST(StartTransitions, EachFontStepShiftsEveryByteOneBitWithAZeroIn) {
  struct Case {
    bool right;
    std::size_t offset;  // in the font block
    std::uint8_t start;
    std::array<std::uint8_t, 8> after;  // after steps 1..8
  };
  const std::vector<Case> cases{
      {true, 0, 0x01, {0, 0, 0, 0, 0, 0, 0, 0}},
      {true, 1, 0x80, {0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0}},
      {true, 0x1FFF, 0xFF, {0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01, 0}},
      {false, 0, 0x80, {0, 0, 0, 0, 0, 0, 0, 0}},
      {false, 1, 0x01, {0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0}},
      {false, 0x1FFF, 0xC3, {0x86, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x80, 0}},
  };
  for (const bool right : {true, false}) {
    Rig rig;
    const auto plane2 = rig.machine.vga().plane(2);
    for (const Case& c : cases) {
      if (c.right == right) plane2[c.offset] = c.start;
    }
    // Step k loads its bytes just after the 2k-th tick (54.9 ms apart); step k + 1 loads them
    // two ticks later. 30 ms after the tick lies between the two.
    std::vector<std::vector<std::uint8_t>> seen;
    rig.watch.alarm_hook = [&](pc::Nanoseconds) {
      seen.emplace_back(plane2.begin(), plane2.begin() + 0x2000);
    };
    for (int k = 1; k <= 7; ++k) {
      rig.machine.set_alarm(static_cast<pc::Nanoseconds>(k * 2 * 54.925 * 1e6) + 30 * ms);
    }
    rig.run([&](hw::Bus& bus) {
      (right ? effects::start_font_shift_right : effects::start_font_shift_left)(rig.image, bus);
    });
    seen.emplace_back(plane2.begin(), plane2.begin() + 0x2000);
    ASSERT_EQ(seen.size(), 8u);
    for (const Case& c : cases) {
      if (c.right != right) continue;
      for (std::size_t step = 0; step < 8; ++step) {
        EXPECT_EQ(seen[step][c.offset], c.after[step])
            << (right ? "right" : "left") << " shift of " << int{c.start} << ", step " << step + 1;
      }
    }
  }
}

TEST(StartTransitions, NoneLeavesTheTextScreenAsItWas) {
  Rig rig;
  const std::array<pc::Rgb6, 256> dac = rig.dac();
  const auto planes = [&] {
    std::vector<std::uint8_t> bytes;
    for (int p = 0; p < 4; ++p) {
      const auto plane = rig.machine.vga().plane(p);
      bytes.insert(bytes.end(), plane.begin(), plane.end());
    }
    return bytes;
  };
  const std::vector<std::uint8_t> before = planes();
  std::vector<std::uint8_t> at_end;
  std::array<pc::Rgb6, 256> dac_at_end{};
  rig.watch.transition_hook = [&](const std::string& table, const std::string& phase) {
    if (table != "start" || phase != "end") return;
    at_end = planes();
    dac_at_end = rig.dac();
  };
  rig.run_intro(0.0);
  EXPECT_EQ(at_end, before);
  EXPECT_EQ(dac_at_end, dac);
  const auto& none = rig.watch.transition("start");
  EXPECT_EQ(none.end.time, none.begin.time);
}

}  // namespace
