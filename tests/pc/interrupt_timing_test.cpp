// Interrupts where they fall due: block moves, string I/O, the mode set's memory clear and
// charges of CPU work are interruptible between two elements, as rep movs is; a retrace that
// falls inside one shows only what its elements had written by then.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "pc/machine.h"

namespace {

using pc::Machine;
using pc::Nanoseconds;

// BIOS ticks 1 and 2 fall due at 65,536 and 131,072 clocks of 1,193,182 Hz.
constexpr Nanoseconds tick_1 = 54'925'402;
constexpr Nanoseconds tick_2 = 109'850'803;
constexpr hw::FarPtr screen{0xA000, 0x0000};
constexpr hw::FarPtr tick_count{0x0040, 0x006C};
constexpr std::uint16_t dac_data = 0x3C9;

void set_mode(hw::Bus& bus, std::uint8_t mode) {
  hw::Registers r;
  r.ax = mode;
  bus.interrupt(0x10, r);
}

void install_tick_routine(hw::Bus& bus, hw::InterruptRoutine& routine) {
  const hw::FarPtr at = bus.address_of(routine);
  hw::Registers r;
  r.ax = 0x251C;
  r.ds = at.segment;
  r.dx = at.offset;
  bus.interrupt(0x21, r);
}

// The INT 1Ch routine: notes when it starts, and may work for a while itself.
class TickRoutine final : public hw::InterruptRoutine {
 public:
  explicit TickRoutine(Machine& machine) : m(machine) {}
  void run() override {
    starts.push_back(m.now());
    max_depth = std::max(max_depth, ++depth);
    if (work_units > 0) m.account(hw::Work::byte_move, std::exchange(work_units, 0));
    ends.push_back(m.now());
    --depth;
  }
  Machine& m;
  std::vector<Nanoseconds> starts, ends;
  std::uint32_t work_units = 0;  // for the next run only
  int depth = 0;
  int max_depth = 0;
};

// Waits for tick 1 with reads of the tick count that the machine recognises as a poll, so the
// tick runs on its due nanosecond: the routine then starts after the BIOS's own handling of the
// tick, whose length this returns.
Nanoseconds bios_tick_overhead(Machine& m, TickRoutine& routine) {
  const std::uint16_t before = m.read16(tick_count);
  while (m.read16(tick_count) == before) {
  }
  EXPECT_EQ(routine.starts.size(), 1u);
  return routine.starts.empty() ? 0 : routine.starts[0] - tick_1;
}

void work_until(Machine& m, Nanoseconds t) {
  while (m.now() < t) m.account(hw::Work::byte_move, 40);  // a microsecond at a time
}

std::vector<std::uint8_t> picture_bytes() {
  std::vector<std::uint8_t> bytes(64'000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(1 + i % 251);
  return bytes;
}

struct LongWork {
  const char* what;
  Nanoseconds lead;  // begun this long before tick 2 falls due
  std::function<void(Machine&)> run;
};

TEST(InterruptTiming, ATickDueInsideLongWorkRunsWithinAMicrosecondOfItsTime) {
  const std::vector<std::uint8_t> picture = picture_bytes();
  std::vector<std::uint8_t> buffer(64'000);
  const LongWork cases[] = {
      {"64,000-byte copy to video memory", 10'000'000,
       [&](Machine& m) { m.write_block(screen, picture); }},
      {"64,000-byte copy from video memory", 10'000'000,
       [&](Machine& m) { m.read_block(screen, buffer); }},
      {"60,000-byte copy in conventional memory", 700'000,
       [&](Machine& m) {
         m.write_block({0x3000, 0}, std::span(picture).first(60'000));
       }},
      {"a charge of 20 ms of CPU work", 10'000'000,
       [](Machine& m) { m.account(hw::Work::byte_move, 800'000); }},
      {"the memory clear of mode set 13h", 10'000'000, [](Machine& m) { set_mode(m, 0x13); }},
      {"the memory clear of mode set 03h", 5'000'000, [](Machine& m) { set_mode(m, 0x03); }},
      {"30,000 bytes of rep outsb to the DAC", 10'000'000,
       [&](Machine& m) { m.out_block(dac_data, std::span(picture).first(30'000)); }},
      {"30,000 bytes of rep insb from the DAC", 10'000'000,
       [&](Machine& m) { m.in_block(dac_data, std::span(buffer).first(30'000)); }},
  };
  for (const LongWork& c : cases) {
    Machine m;
    set_mode(m, 0x13);
    TickRoutine routine(m);
    install_tick_routine(m, routine);
    const Nanoseconds overhead = bios_tick_overhead(m, routine);
    work_until(m, tick_2 - c.lead);
    const Nanoseconds begun = m.now();
    c.run(m);
    ASSERT_LT(begun, tick_2) << c.what;
    ASSERT_GT(m.now(), tick_2 + overhead) << c.what << ": the work is not long enough";
    ASSERT_EQ(routine.starts.size(), 2u) << c.what;
    const Nanoseconds late = routine.starts[1] - tick_2 - overhead;
    EXPECT_LT(late, 1'000u) << c.what;
  }
}

TEST(InterruptTiming, UnderCliATickDueInsideACopyRunsAtSti) {
  const std::vector<std::uint8_t> picture = picture_bytes();
  Machine m;
  set_mode(m, 0x13);
  TickRoutine routine(m);
  install_tick_routine(m, routine);
  work_until(m, tick_1 - 10'000'000);
  m.cli();
  m.write_block(screen, picture);
  const Nanoseconds copied = m.now();
  EXPECT_TRUE(routine.starts.empty());
  m.sti();
  ASSERT_EQ(routine.starts.size(), 1u);
  EXPECT_GE(routine.starts[0], copied);
  EXPECT_LT(routine.starts[0], copied + 20'000);
}

TEST(InterruptTiming, ATickDueInsideTheTickRoutineRunsWhenItReturns) {
  Machine m;
  TickRoutine routine(m);
  routine.work_units = 2'400'000;  // its first run takes 60 ms: longer than a tick period
  install_tick_routine(m, routine);
  work_until(m, tick_2 + 1'000'000);
  ASSERT_EQ(routine.starts.size(), 2u);
  EXPECT_EQ(routine.max_depth, 1);  // never entered again from inside
  EXPECT_GT(routine.ends[0], tick_2);
  EXPECT_GE(routine.starts[1], routine.ends[0]);
  EXPECT_LT(routine.starts[1], routine.ends[0] + 20'000);
}

// Takes the screen and the DAC at each retrace, as a front end does.
class Snapshots final : public pc::MachineObserver {
 public:
  explicit Snapshots(Machine& machine) : m(machine) { m.set_observer(this); }
  void on_retrace(std::uint64_t frame) override {
    auto shot = std::make_unique<Shot>();
    shot->frame = frame;
    m.vga().graphics_frame(shot->pixels);
    for (int i = 0; i < 256; ++i)
      shot->dac[static_cast<std::size_t>(i)] = m.vga().dac().entry(static_cast<std::uint8_t>(i));
    shots.push_back(std::move(shot));
  }
  struct Shot {
    std::uint64_t frame = 0;
    std::array<std::uint8_t, 64'000> pixels{};
    std::array<pc::Rgb6, 256> dac{};
  };
  Machine& m;
  std::vector<std::unique_ptr<Shot>> shots;
};

// The time one element of a block takes, measured on the machine: the whole block's time over
// its length, with nothing else in between.
Nanoseconds element_time(Nanoseconds begun, Nanoseconds ended, std::size_t elements) {
  EXPECT_EQ((ended - begun) % elements, 0u);
  return (ended - begun) / elements;
}

TEST(InterruptTiming, ARetraceInsideACopyShowsOnlyTheBytesWrittenByThen) {
  const std::vector<std::uint8_t> picture = picture_bytes();
  Machine m;
  set_mode(m, 0x13);
  Snapshots snapshots(m);
  while ((m.in8(0x3DA) & 0x08) == 0) {
  }
  snapshots.shots.clear();
  m.cli();  // no tick inside the copy
  const Nanoseconds begun = m.now();
  m.write_block(screen, picture);
  const Nanoseconds each = element_time(begun, m.now(), picture.size());
  ASSERT_EQ(snapshots.shots.size(), 1u);  // the copy outlasts a frame
  const Snapshots::Shot& shot = *snapshots.shots[0];
  // The bytes whose write began before the retrace's first nanosecond.
  const Nanoseconds retrace = pc::timing::retrace_start(shot.frame);
  const std::size_t written = (retrace - begun + each - 1) / each;
  ASSERT_GT(written, 0u);
  ASSERT_LT(written, picture.size());
  EXPECT_TRUE(std::equal(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(written),
                         shot.pixels.begin()));
  EXPECT_TRUE(std::all_of(shot.pixels.begin() + static_cast<std::ptrdiff_t>(written),
                          shot.pixels.end(), [](std::uint8_t p) { return p == 0; }));
}

TEST(InterruptTiming, ARetraceInsideADacBlockShowsOnlyTheEntriesWrittenByThen) {
  std::vector<std::uint8_t> components(768);
  for (std::size_t i = 0; i < components.size(); ++i) {
    components[i] = static_cast<std::uint8_t>(1 + i % 62);
  }
  Machine m;
  set_mode(m, 0x13);
  Snapshots snapshots(m);
  while ((m.in8(0x3DA) & 0x08) == 0) {
  }
  // Start 500 component writes before the next retrace.
  const Nanoseconds retrace = pc::timing::retrace_start(snapshots.shots.back()->frame + 1);
  const Nanoseconds one_out = [&] {
    const Nanoseconds t = m.now();
    m.out8(0x3C8, 0);
    return m.now() - t;
  }();
  work_until(m, retrace - 500 * one_out);
  std::array<pc::Rgb6, 256> before{};
  for (std::size_t e = 0; e < 256; ++e)
    before[e] = m.vga().dac().entry(static_cast<std::uint8_t>(e));
  m.cli();
  const Nanoseconds begun = m.now();
  m.out_block(dac_data, components);
  EXPECT_EQ(element_time(begun, m.now(), components.size()), one_out);
  const Snapshots::Shot& shot = *snapshots.shots.back();
  ASSERT_EQ(pc::timing::retrace_start(shot.frame), retrace);
  // An entry is stored with its blue component.
  const std::size_t entries = (retrace - begun + one_out - 1) / one_out / 3;
  ASSERT_GT(entries, 100u);
  ASSERT_LT(entries, 256u);
  for (std::size_t e = 0; e < 256; ++e) {
    const pc::Rgb6 expected =
        e < entries ? pc::Rgb6{components[3 * e], components[3 * e + 1], components[3 * e + 2]}
                    : before[e];
    EXPECT_EQ(shot.dac[e], expected) << "entry " << e;
  }
}

TEST(InterruptTiming, ARetraceInsideTheModeSetClearShowsTheClearUnderWay) {
  Machine m;
  for (int p = 0; p < 4; ++p) std::ranges::fill(m.vga().plane(p), std::uint8_t{0xEE});
  Snapshots snapshots(m);
  work_until(m, pc::timing::retrace_start(0) - 10'000'000);
  set_mode(m, 0x13);
  ASSERT_EQ(snapshots.shots.size(), 1u);
  // The clear goes up through the addresses: the screen turns to colour 0 from the top.
  const auto& pixels = snapshots.shots[0]->pixels;
  const auto first_left = std::ranges::find(pixels, std::uint8_t{0xEE});
  ASSERT_NE(first_left, pixels.begin());
  ASSERT_NE(first_left, pixels.end());
  EXPECT_TRUE(std::all_of(pixels.begin(), first_left, [](std::uint8_t p) { return p == 0; }));
  EXPECT_TRUE(std::all_of(first_left, pixels.end(), [](std::uint8_t p) { return p == 0xEE; }));
  for (int p = 0; p < 4; ++p) {
    EXPECT_TRUE(std::ranges::all_of(m.vga().plane(p), [](std::uint8_t b) { return b == 0; }));
  }
}

}  // namespace
