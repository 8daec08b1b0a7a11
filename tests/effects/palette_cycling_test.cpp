// Palette cycling on the live DAC: which entry takes which colour, at what rate, and the timer
// tick between transfer units.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "effects/transitions.h"
#include "effects_rig.h"

namespace {

using effects_test::Rig;

// Old entry whose colour entry i shows after one rotation.
using Source = std::function<int(int)>;

int wrap(int i) {
  return (i + 256) % 256;
}
bool in_wrapping_range(int i, int first, int last) {
  return first <= last ? i >= first && i <= last : i >= first || i <= last;
}

struct RotationCase {
  std::string name;
  std::uint8_t first, last, mode;
  Source source;
};

TEST(CycleStep, RotatesEachEntryFromItsNeighbour) {
  // Two entries swap whichever way they rotate.
  const Source swap_40_and_41 = [](int i) { return i == 40 ? 41 : i == 41 ? 40 : i; };
  // Up: each entry takes the colour of the one below it, the first that of the last.
  const Source up_100_to_102 = [](int i) {
    return i == 100 ? 102 : i == 101 ? 100 : i == 102 ? 101 : i;
  };
  const std::vector<RotationCase> cases{
      {"two entries down swap", 40, 41, 1, swap_40_and_41},
      {"two entries up swap", 40, 41, 0, swap_40_and_41},
      {"wrapping 250..3 down", 250, 3, 1,
       [](int i) { return !in_wrapping_range(i, 250, 3) ? i
                          : i == 3                      ? 250
                                                        : wrap(i + 1); }},
      {"wrapping 250..3 up", 250, 3, 0,
       [](int i) { return !in_wrapping_range(i, 250, 3) ? i
                          : i == 250                    ? 3
                                                        : wrap(i - 1); }},
      {"first 10 last 9 down: all 256", 10, 9, 1, [](int i) { return wrap(i + 1); }},
      {"first 10 last 9 up: all 256", 10, 9, 0, [](int i) { return wrap(i - 1); }},
      {"first = last down: 255 entries, 7 keeps its colour", 7, 7, 1,
       [](int i) { return i == 7   ? 7
                          : i == 6 ? 8
                                   : wrap(i + 1); }},
      {"first = last up: 255 entries, 7 keeps its colour", 7, 7, 0,
       [](int i) { return i == 7   ? 7
                          : i == 8 ? 6
                                   : wrap(i - 1); }},
      {"up", 100, 102, 0, up_100_to_102},
      {"mode 3 rotates up", 100, 102, 3, up_100_to_102},
      {"mode 255 rotates up", 100, 102, 255, up_100_to_102},
      {"mode 2 is off", 100, 102, 2, [](int i) { return i; }},
  };
  for (const RotationCase& c : cases) {
    Rig rig;
    rig.set_range(0, c.first, c.last, 1, c.mode);
    rig.distinct_dac();
    const auto before = rig.dac();
    rig.run([&](hw::Bus& bus) { effects::cycle_step(rig.image, bus); });
    const auto after = rig.dac();
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(after[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(c.source(i))])
          << c.name << ": entry " << i;
    }
  }
}

TEST(CycleStep, AllSixteenRangesCountAndRotateByTheirOwnFields) {
  // Range r: entries 16r .. 16r + 2, delay r + 1, up for even r and down for odd r; after 17
  // calls it has rotated 17 / (r + 1) times and its counter stands at 17 mod (r + 1).
  constexpr int calls = 17;
  Rig rig;
  for (std::size_t r = 0; r < 16; ++r) {
    rig.set_range(r, static_cast<std::uint8_t>(16 * r), static_cast<std::uint8_t>(16 * r + 2),
                  static_cast<std::uint8_t>(r + 1), r % 2 == 0 ? 0 : 1);
  }
  rig.distinct_dac();
  const auto old = rig.dac();
  for (int call = 0; call < calls; ++call) {
    rig.run([&](hw::Bus& bus) { effects::cycle_step(rig.image, bus); });
  }
  const auto now = rig.dac();
  for (int i = 0; i < 256; ++i) {
    const int r = i / 16, place = i % 16;
    int from = i;
    if (place < 3) {
      const int turns = calls / (r + 1);
      // Up: entry first + k shows the old colour of first + k - turns, within the range.
      from = 16 * r + ((r % 2 == 0 ? place - turns : place + turns) % 3 + 3) % 3;
    }
    ASSERT_EQ(now[static_cast<std::size_t>(i)], old[static_cast<std::size_t>(from)])
        << "range " << r << ", entry " << i;
  }
  for (std::size_t r = 0; r < 16; ++r) {
    EXPECT_EQ(rig.counter(r), calls % (r + 1)) << "range " << r;
  }
}

TEST(CycleStep, OverlappingRangesActLowestNumberFirst) {
  Rig rig;
  rig.set_range(0, 10, 12, 1, 0);
  rig.set_range(1, 11, 13, 1, 0);
  rig.distinct_dac();
  const auto old = rig.dac();
  rig.run([&](hw::Bus& bus) { effects::cycle_step(rig.image, bus); });
  const auto now = rig.dac();
  EXPECT_EQ(now[10], old[12]);
  EXPECT_EQ(now[11], old[13]);
  EXPECT_EQ(now[12], old[10]);
  EXPECT_EQ(now[13], old[11]);
}

TEST(CycleStep, TwoOpposedRangesWithEqualDelaysCancel) {
  Rig rig;
  rig.set_range(0, 20, 30, 3, 1);
  rig.set_range(1, 20, 30, 3, 0);
  rig.distinct_dac();
  const auto old = rig.dac();
  for (int call = 1; call <= 7; ++call) {
    rig.run([&](hw::Bus& bus) { effects::cycle_step(rig.image, bus); });
    EXPECT_EQ(rig.dac(), old) << "call " << call;
  }
  EXPECT_EQ(rig.counter(0), 1);  // due on calls 3 and 6: both ranges rotated there
  EXPECT_EQ(rig.counter(1), 1);
}

// The calls (counted from 1) on which a range rotates.
std::vector<int> rotating_calls(Rig& rig, int calls) {
  std::vector<int> rotated;
  for (int call = 1; call <= calls; ++call) {
    const pc::Rgb6 before = rig.machine.vga().dac().entry(100);
    rig.run([&](hw::Bus& bus) { effects::cycle_step(rig.image, bus); });
    if (!(rig.machine.vga().dac().entry(100) == before)) rotated.push_back(call);
  }
  return rotated;
}

TEST(CycleStep, RateFollowsTheSignedDelayAndCounter) {
  const struct {
    std::uint8_t delay, counter;
    int calls;
    std::vector<int> rotated;
  } cases[] = {
      {0, 0, 4, {1, 2, 3, 4}},   {1, 0, 4, {1, 2, 3, 4}},
      {200, 0, 4, {1, 2, 3, 4}},  // -56: due on every call
      {3, 0, 10, {3, 6, 9}},     {5, 3, 12, {2, 7, 12}},
      {127, 0, 260, {127, 254}}, {21, 200, 120, {77, 98, 119}},  // a counter of 200 is -56
      {127, 127, 260, {256}},                                    // 127 + 1 wraps to -128
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.set_range(0, 100, 109, c.delay, 0, c.counter);
    rig.distinct_dac();
    EXPECT_EQ(rotating_calls(rig, c.calls), c.rotated)
        << "delay " << int{c.delay} << ", counter " << int{c.counter};
  }
}

TEST(CycleStep, ARangeSwitchedOffKeepsItsCountAndADelayChangeDoesNotResetIt) {
  Rig rig;
  rig.set_range(0, 100, 109, 10, 0);
  rig.distinct_dac();
  EXPECT_TRUE(rotating_calls(rig, 4).empty());
  rig.image.bytes()[0x61D6] = 2;  // off
  const auto still = rig.dac();
  EXPECT_TRUE(rotating_calls(rig, 20).empty());
  EXPECT_EQ(rig.dac(), still);
  EXPECT_EQ(rig.counter(0), 4);
  rig.image.bytes()[0x61D6] = 0;  // on again: counting goes on from 4
  EXPECT_EQ(rotating_calls(rig, 6), std::vector<int>{6});
  EXPECT_EQ(rotating_calls(rig, 2), std::vector<int>{});
  rig.image.bytes()[0x61C6] = 2;  // delay lowered below the count of 2: due on the next call
  EXPECT_EQ(rotating_calls(rig, 1), std::vector<int>{1});
}

TEST(CycleStep, WithEveryRangeOffItOnlyWaitsForRetrace) {
  Rig rig;  // the test card image: every range off, counters 0
  rig.image.bytes()[0x61E6 + 5] = 9;
  rig.distinct_dac();
  const auto old = rig.dac();
  rig.run([&](hw::Bus& bus) { effects::cycle_step(rig.image, bus); });
  EXPECT_EQ(rig.dac(), old);
  EXPECT_EQ(rig.counter(0), 0);
  EXPECT_EQ(rig.counter(5), 9);
  EXPECT_TRUE(pc::timing::in_retrace(rig.machine.now()));
  EXPECT_EQ(rig.watch.retraces.size(), 1u);
}

TEST(CycleStep, TheTickComesBetweenTransferUnitsNeverInsideOne) {
  // The tick falls due at 54.9 ms; the rotation starts at 54 ms plus an offset that moves the
  // tick across the phases of one 8-access copy.
  for (int offset_us = 0; offset_us < 8; ++offset_us) {
    Rig rig;
    rig.set_range(0, 10, 9, 1, 1);  // all 256 entries: about 2 ms of port transfers
    rig.distinct_dac();
    const auto old = rig.dac();
    std::vector<std::array<pc::Rgb6, 256>> seen;
    std::vector<std::uint8_t> dac_state;
    // A tick routine that uses the DAC ports itself: it would spoil a transfer it interrupted.
    effects_test::TickProbe probe(rig.machine, [&] {
      pc::Machine& m = rig.machine;
      seen.push_back(rig.dac());
      dac_state.push_back(m.in8(0x3C7));  // 0: the last index set was a write index
      m.out8(0x3C7, 0);
      const std::uint8_t r = m.in8(0x3C9), g = m.in8(0x3C9), b = m.in8(0x3C9);
      m.out8(0x3C8, 0);
      m.out8(0x3C9, r);
      m.out8(0x3C9, g);
      m.out8(0x3C9, b);
    });
    rig.machine.account(hw::Work::byte_move,
                        static_cast<std::uint32_t>((54'000'000 + offset_us * 1'000) / 25));
    rig.run([&](hw::Bus& bus) { effects::rotate_range_down(rig.image, bus, 0); });

    ASSERT_EQ(seen.size(), 1u);
    // The tick ran part-way through the rotation, after a whole copy ...
    EXPECT_EQ(seen[0][10], old[11]) << offset_us;
    EXPECT_EQ(seen[0][200], old[200]) << offset_us;
    EXPECT_EQ(dac_state[0], 0) << offset_us;
    // ... and the rotation is whole.
    const auto now = rig.dac();
    for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(now[i], old[(i + 1) % 256]) << offset_us;
  }
}

// One range on over entries 64..127 of the test card's palette (the red ramp), the DAC read after
// frame pass N: the wipe's steps and the passes each called cycle_step once.
TEST(CycleStep, DuringWipesAndFramesTheDacHasRotatedOncePerDueCall) {
  const struct {
    std::uint8_t picture_transition, delay;
    std::size_t pass;
    int rotations;
    double key_at;  // after pass N (a rotation that outlasts the retrace slows a wipe step)
  } cases[] = {
      {0, 3, 30, 10, 1.0},  // instant wipe: no cycle_step; 30 passes
      {0, 1, 7, 7, 0.5},    // every call
      {2, 3, 30, 76, 5.0},  // 200 wipe steps + 30 passes = 230 calls
      {5, 7, 10, 15, 2.5},  // 100 wipe steps + 10 passes = 110 calls
      {9, 2, 11, 5, 1.5},   // the fade-in calls no cycle_step
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.image.bytes()[0x61A3] = c.picture_transition;
    rig.image.bytes()[0x61A4] = 0;  // a short exit
    rig.set_range(0, 64, 127, c.delay, 0);
    std::array<pc::Rgb6, 256> at_pass{};
    rig.watch.frame_hook = [&](std::size_t n) {
      if (n == c.pass) at_pass = rig.dac();
    };
    rig.run_intro(c.key_at);
    ASSERT_GE(rig.watch.frames.size(), c.pass);
    const auto palette = rig.image.picture_palette();
    for (int i = 64; i < 128; ++i) {
      // Up: entry i shows the colour of entry i - rotations, within the range.
      const int from = 64 + (((i - 64 - c.rotations) % 64) + 64) % 64;
      const pc::Rgb6 expected{palette[static_cast<std::size_t>(3 * from)],
                              palette[static_cast<std::size_t>(3 * from + 1)],
                              palette[static_cast<std::size_t>(3 * from + 2)]};
      ASSERT_EQ(at_pass[static_cast<std::size_t>(i)], expected)
          << "transition " << int{c.picture_transition} << ", entry " << i;
    }
  }
}

}  // namespace
