// The timer, tone, keyboard and DOS services on the emulated PC.

#include <gtest/gtest.h>

#include "pc/machine.h"
#include "platform/timer_tone_keyboard.h"

namespace {

using pc::Machine;
using pc::timing::tick_due;

TEST(TickCount, RisesAt18Point2065TicksASecondOverALongRun) {
  Machine m;
  const std::uint32_t before = platform::read_tick_count(m);
  for (int i = 0; i < 1'000; ++i) m.account(hw::Work::byte_move, 40'000'000);  // 1,000 s
  const std::uint32_t ticks = platform::read_tick_count(m) - before;
  const double seconds = static_cast<double>(m.now()) / 1e9;
  EXPECT_NEAR(ticks / seconds, 18.2065, 0.001);
}

TEST(TickCount, NoTickRunsBetweenCliAndSti) {
  Machine m;
  const std::uint32_t before = platform::read_tick_count(m);
  m.cli();
  m.account(hw::Work::byte_move, 4'800'000);  // 120 ms: two ticks fall due
  EXPECT_EQ(m.memory_byte(0x46C), static_cast<std::uint8_t>(before));
  m.sti();
  EXPECT_EQ(platform::read_tick_count(m), before + 2);
}

TEST(TickCount, IsNeverReadHalfUpdated) {
  Machine m;
  // The low word about to carry into the high one.
  m.write16({0x0040, 0x006C}, 0xFFFF);
  m.write16({0x0040, 0x006E}, 0x0000);
  EXPECT_EQ(platform::read_tick_count(m), 0x0000'FFFFu);
  // A second read with no tick between is a poll: the tick that falls due while it waits runs
  // after the high word has been read, at sti, never between the two words.
  EXPECT_EQ(platform::read_tick_count(m), 0x0000'FFFFu);
  EXPECT_EQ(platform::read_tick_count(m), 0x0001'0000u);
}

TEST(TickCount, StartsAgainAtMidnight) {
  // 24 hours are 1,573,040 (1800B0h) ticks: the count after 1800AFh is 0, and the BIOS notes
  // the midnight at 0040:0070h.
  Machine m;
  m.write16({0x0040, 0x006C}, 0x00AE);
  m.write16({0x0040, 0x006E}, 0x0018);
  m.account(hw::Work::byte_move, 2'400'000);  // 60 ms: one tick
  EXPECT_EQ(platform::read_tick_count(m), 0x1800AFu);
  EXPECT_EQ(m.memory_byte(0x470), 0);
  m.account(hw::Work::byte_move, 2'400'000);
  EXPECT_EQ(platform::read_tick_count(m), 0u);
  EXPECT_EQ(m.memory_byte(0x470), 1);
}

struct DelayCase {
  std::uint16_t hundredths;
  std::uint16_t ticks;
};

TEST(DelayHundredths, WaitsForItsNumberOfTickChanges) {
  const DelayCase cases[] = {{0, 1}, {10, 2}, {100, 19}, {1000, 183}, {65'535, 11'927}};
  for (const DelayCase& c : cases) {
    EXPECT_EQ(platform::delay_ticks(c.hundredths), c.ticks) << c.hundredths;
    Machine m;
    m.account(hw::Work::byte_move, 1'000'000);  // start somewhere inside a tick period
    const std::uint32_t before = platform::read_tick_count(m);
    const pc::Nanoseconds start = m.now();
    platform::delay_hundredths(m, c.hundredths);
    const pc::Nanoseconds end = m.now();
    EXPECT_EQ(m.ticks_delivered(), c.ticks) << c.hundredths;
    EXPECT_EQ(platform::read_tick_count(m) - before, c.ticks) << c.hundredths;
    // Between ticks - 1 and ticks tick periods, and it ends right after the last change.
    const pc::Nanoseconds period = tick_due(1);
    EXPECT_GT(end - start, (c.ticks - 1) * period) << c.hundredths;
    EXPECT_LE(end - start, c.ticks * period) << c.hundredths;
    EXPECT_LT(end - tick_due(c.ticks), 20'000u) << c.hundredths;
  }
}

TEST(Tone, FrequencyAndGate) {
  Machine m;
  m.out8(0x61, 0x0C);  // other bits of port 61h, which the tone must leave alone
  platform::set_tone_frequency(m, 440);
  EXPECT_FALSE(m.speaker().state().sounding);  // the frequency alone does not gate it on
  EXPECT_EQ(m.speaker().state().divisor, 1'193'180u / 440u);
  EXPECT_EQ(m.speaker().counter2_mode(), 3);  // a square wave
  platform::tone_on(m);
  EXPECT_TRUE(m.speaker().state().sounding);
  EXPECT_EQ(m.speaker().port61(), 0x0F);
  platform::tone_off(m);
  EXPECT_FALSE(m.speaker().state().sounding);
  EXPECT_EQ(m.speaker().port61(), 0x0C);
}

TEST(Tone, FrequenciesBelowTheCounterRangeKeepTheLowestTone) {
  for (const int f : {0, 1, 18}) {
    Machine m;
    platform::set_tone_frequency(m, static_cast<std::uint16_t>(f));
    EXPECT_EQ(m.speaker().state().divisor, 65'536u) << f;
  }
  Machine m;
  platform::set_tone_frequency(m, 19);
  EXPECT_EQ(m.speaker().state().divisor, 1'193'180u / 19u);
}

TEST(Keyboard, KeyWaitsUntilConsumedAndOnlyOneIsTaken) {
  Machine m;
  m.schedule_key(1'000'000, {0x1E, 'a'});
  m.schedule_key(2'000'000, {0x30, 'b'});
  EXPECT_FALSE(platform::key_waiting(m));
  m.account(hw::Work::byte_move, 200'000);  // 5 ms: both keys have been pressed
  EXPECT_TRUE(platform::key_waiting(m));
  EXPECT_TRUE(platform::key_waiting(m));  // looking does not take it
  EXPECT_EQ(m.keys_buffered(), 2u);
  platform::consume_key(m);
  EXPECT_EQ(m.keys_buffered(), 1u);
  EXPECT_TRUE(platform::key_waiting(m));
  platform::consume_key(m);
  EXPECT_FALSE(platform::key_waiting(m));
}

TEST(Keyboard, AFullBufferDropsFurtherKeys) {
  Machine m;
  for (int i = 0; i < 20; ++i) m.schedule_key(0, {0x39, ' '});
  m.account(hw::Work::byte_move, 40'000);
  EXPECT_EQ(m.keys_buffered(), 15u);  // sixteen slots, one always free
}

TEST(InterruptVector, SetThenGetRoundTrip) {
  Machine m;
  const hw::FarPtr original = platform::get_interrupt_vector(m, platform::tick_vector);
  EXPECT_EQ(original, (hw::FarPtr{0xF000, 0xFF53}));  // the system BIOS's IRET
  platform::set_interrupt_vector(m, platform::tick_vector, {0x1234, 0x5678});
  EXPECT_EQ(platform::get_interrupt_vector(m, platform::tick_vector), (hw::FarPtr{0x1234, 0x5678}));
  EXPECT_EQ(m.vector(platform::tick_vector), (hw::FarPtr{0x1234, 0x5678}));
}

class CountingRoutine final : public hw::InterruptRoutine {
 public:
  void run() override { ++calls; }
  int calls = 0;
};

TEST(InterruptVector, TheTickRunsTheRoutineTheVectorNames) {
  Machine m;
  CountingRoutine routine;
  platform::set_interrupt_vector(m, platform::tick_vector, m.address_of(routine));
  m.account(hw::Work::byte_move, 40'000'000);  // one second
  EXPECT_EQ(routine.calls, 18);
  platform::set_interrupt_vector(m, platform::tick_vector, Machine::iret_stub);
  m.account(hw::Work::byte_move, 40'000'000);
  EXPECT_EQ(routine.calls, 18);
}

TEST(EndProgram, EndsTheRunWithExitCode0) {
  Machine m;
  bool after = false;
  const int code = m.run([&](hw::Bus& bus) {
    platform::end_program(bus);
    after = true;  // never reached
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(after);
}

}  // namespace
