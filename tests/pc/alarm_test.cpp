// Alarms: observer events a front end sets at an exact virtual time, fired in time order with
// retraces, ticks and keys, whatever the interrupt flag.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pc/machine.h"

namespace {

using pc::Machine;
using pc::Nanoseconds;

struct Seen {
  std::string what;  // "alarm", "retrace", "tick", "key"
  Nanoseconds set_for;
  Nanoseconds now;
  bool interrupts_enabled;
  bool inside_routine;
  friend bool operator==(const Seen&, const Seen&) = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << s.what << " for " << s.set_for << " at " << s.now;
}

class Watcher final : public pc::MachineObserver, public hw::InterruptRoutine {
 public:
  explicit Watcher(Machine& machine) : m(machine) { m.set_observer(this); }

  void on_alarm(Nanoseconds at) override {
    seen.push_back({"alarm", at, m.now(), m.interrupts_enabled(), inside_routine});
    if (on_alarm_hook) on_alarm_hook(at);
  }
  void on_retrace(std::uint64_t frame) override {
    seen.push_back({"retrace", pc::timing::retrace_start(frame), m.now(), m.interrupts_enabled(),
                    inside_routine});
    if (on_retrace_hook) on_retrace_hook();
  }
  void on_event(Nanoseconds time, const hw::TraceEvent& event) override {
    if (event.name == "key_press") seen.push_back({"key", time, time, false, false});
    if (event.name == "after") seen.push_back({"after", time, time, false, false});
  }
  // The tick routine: it works for 40 us, so an alarm can fall inside it.
  void run() override {
    inside_routine = true;
    seen.push_back({"tick", m.now(), m.now(), m.interrupts_enabled(), true});
    m.account(hw::Work::byte_move, 1'600);
    inside_routine = false;
  }

  std::vector<Seen> alarms() const {
    std::vector<Seen> out;
    for (const Seen& s : seen) {
      if (s.what == "alarm") out.push_back(s);
    }
    return out;
  }

  Machine& m;
  std::vector<Seen> seen;
  bool inside_routine = false;
  std::function<void(Nanoseconds)> on_alarm_hook;
  std::function<void()> on_retrace_hook;
};

// The program's side, straight on the bus.
void install_tick_routine(hw::Bus& bus, hw::InterruptRoutine& routine) {
  hw::Registers r;
  const hw::FarPtr at = bus.address_of(routine);
  r.ax = 0x251C;
  r.ds = at.segment;
  r.dx = at.offset;
  bus.interrupt(0x21, r);
}
void wait_retrace(hw::Bus& bus) {
  while ((bus.in8(0x3DA) & 0x08) == 0) {
  }
}
void wait_ticks(hw::Bus& bus, int changes) {
  std::uint16_t last = bus.read16({0x0040, 0x006C});
  while (changes-- > 0) {
    std::uint16_t now = last;
    while (now == last) {
      bus.cli();
      now = bus.read16({0x0040, 0x006C});
      bus.sti();
    }
    last = now;
  }
}
void consume_key(hw::Bus& bus) {
  hw::Registers r;
  bus.interrupt(0x16, r);  // AH=00h
}

// Writes `count` bytes to conventional memory at 2000:0000 one at a time (25 ns each).
void write_bytes(hw::Bus& bus, std::uint16_t count) {
  for (std::uint16_t i = 0; i < count; ++i) bus.write8({0x2000, i}, 0xAB);
}

TEST(Alarm, FiresAtItsNanosecondBetweenTwoAccessesInTimeOrder) {
  const std::vector<std::uint8_t> bytes(400, 0xAB);
  const std::pair<const char*, std::function<void(hw::Bus&)>> programs[] = {
      {"single writes", [](hw::Bus& bus) { write_bytes(bus, 400); }},
      {"one block move",
       [&](hw::Bus& bus) {
         bus.write_block({0x2000, 0}, bytes);
       }},
  };
  for (const auto& [name, program] : programs) {
    Machine m;
    Watcher w(m);
    std::vector<std::uint32_t> written_at_alarm;
    w.on_alarm_hook = [&](Nanoseconds) {
      std::uint32_t n = 0;
      while (m.memory_byte(0x20000 + n) == 0xAB) ++n;
      written_at_alarm.push_back(n);
    };
    for (const Nanoseconds at : {5'500u, 1'010u, 3'000u, 3'000u, 25u}) m.set_alarm(at);
    m.run(program);

    const std::vector<Seen> alarms = w.alarms();
    ASSERT_EQ(alarms.size(), 5u) << name;
    const Nanoseconds expected[] = {25, 1'010, 3'000, 3'000, 5'500};
    for (std::size_t i = 0; i < alarms.size(); ++i) {
      EXPECT_EQ(alarms[i].set_for, expected[i]) << name;
      EXPECT_EQ(alarms[i].now, expected[i]) << name;
    }
    // The bytes whose write began before the alarm's time, and no more: the write at 1,000 ns
    // is the 41st; an alarm on the boundary of two writes comes before the second.
    EXPECT_EQ(written_at_alarm, (std::vector<std::uint32_t>{1, 41, 120, 120, 220})) << name;
  }
}

TEST(Alarm, FiresWithInterruptsDisabledAndInsideTheTickRoutine) {
  Machine m;
  Watcher w(m);
  const Nanoseconds tick = pc::timing::tick_due(1);
  m.set_alarm(1'000'000);      // under cli
  m.set_alarm(tick + 20'000);  // while the tick routine works
  m.run([&](hw::Bus& bus) {
    install_tick_routine(bus, w);
    bus.cli();
    bus.account(hw::Work::byte_move, 80'000);  // 2 ms
    bus.sti();
    write_bytes(bus, 10);
    while (m.now() < tick + 100'000) bus.account(hw::Work::byte_move, 40);
  });
  const std::vector<Seen> alarms = w.alarms();
  ASSERT_EQ(alarms.size(), 2u);
  EXPECT_EQ(alarms[0].now, 1'000'000u);
  EXPECT_FALSE(alarms[0].interrupts_enabled);
  EXPECT_EQ(alarms[1].now, tick + 20'000);
  EXPECT_TRUE(alarms[1].inside_routine);
}

TEST(Alarm, InterleavesWithRetracesTicksAndKeysInTimeOrder) {
  Machine m;
  Watcher w(m);
  const Nanoseconds retrace = pc::timing::retrace_start(2);
  const Nanoseconds tick = pc::timing::tick_due(1);
  m.schedule_key(retrace + 40);
  for (const Nanoseconds at : {retrace + 1, retrace, retrace - 1, tick - 1, tick + 1'000}) {
    m.set_alarm(at);
  }
  m.run([&](hw::Bus& bus) {
    install_tick_routine(bus, w);
    const auto near = [&](Nanoseconds t) { return m.now() + 2'000 > t && m.now() < t + 2'000; };
    while (m.now() < tick + 100'000) {
      if (near(retrace) || near(tick)) {
        write_bytes(bus, 1);
      } else {
        bus.account(hw::Work::byte_move, 40);
      }
    }
  });
  ASSERT_LT(retrace, tick);
  std::vector<std::string> order;
  Nanoseconds last = 0;
  for (const Seen& s : w.seen) {
    if (s.what == "retrace" && s.now != retrace) continue;  // only the retrace of frame 3
    order.push_back(s.what);
    EXPECT_GE(s.now, last) << s;
    last = s.now;
    if (s.what == "alarm" || s.what == "retrace") {
      EXPECT_EQ(s.now, s.set_for) << s;
    }
  }
  // The key enters at the first access boundary after its time; a retrace goes before an
  // alarm of the same nanosecond; the BIOS's 5 us of tick handling come before the routine.
  EXPECT_EQ(order, (std::vector<std::string>{"alarm", "retrace", "alarm", "alarm", "key", "alarm",
                                             "alarm", "tick"}));
}

TEST(Alarm, OneInThePastFiresAtOnce) {
  Machine m;
  Watcher w(m);
  m.run([](hw::Bus& bus) { write_bytes(bus, 40); });  // 1 us
  m.set_alarm(500);
  ASSERT_EQ(w.alarms().size(), 1u);  // before set_alarm returned
  EXPECT_EQ(w.alarms()[0], (Seen{"alarm", 500, 1'000, true, false}));
  m.set_alarm(1'000);
  EXPECT_EQ(w.alarms().size(), 2u);
}

TEST(Alarm, OneSetInThePastFromInsideAnObserverCallFiresWhenThatCallReturns) {
  Machine m;
  Watcher w(m);
  const Nanoseconds retrace = pc::timing::retrace_start(0);
  std::uint32_t written_at_alarm = 0;
  w.on_retrace_hook = [&] {
    if (m.now() != retrace) return;
    m.set_alarm(retrace - 100);
    m.set_alarm(retrace + 10);
    EXPECT_TRUE(w.alarms().empty());  // not inside the retrace's own call
  };
  w.on_alarm_hook = [&](Nanoseconds) {
    while (m.memory_byte(0x20000 + written_at_alarm) == 0xAB) ++written_at_alarm;
  };
  m.run([&](hw::Bus& bus) {
    while (m.now() + 2'000 < retrace) bus.account(hw::Work::byte_move, 40);
    while (m.now() < retrace + 1'000) write_bytes(bus, 1);
  });
  const std::vector<Seen> alarms = w.alarms();
  ASSERT_EQ(alarms.size(), 2u);
  EXPECT_EQ(alarms[0], (Seen{"alarm", retrace - 100, retrace, true, false}));
  EXPECT_EQ(alarms[1], (Seen{"alarm", retrace + 10, retrace + 10, true, false}));
}

struct WaitCase {
  const char* name;
  Nanoseconds alarm_at;
  std::function<void(hw::Bus&)> program;
};

TEST(Alarm, FiresAtItsTimeInsideWaitsThatJumpTheClock) {
  const WaitCase cases[] = {
      {"retrace poll", pc::timing::retrace_start(0) - 3'333, wait_retrace},
      {"tick count poll", 123'456'789, [](hw::Bus& bus) { wait_ticks(bus, 30); }},
      {"INT 16h AH=00h", 2'000'000'007, consume_key},
  };
  for (const WaitCase& c : cases) {
    Machine m;
    Watcher w(m);
    m.schedule_key(3'000'000'000);
    m.set_alarm(c.alarm_at);
    m.run(c.program);
    ASSERT_EQ(w.alarms().size(), 1u) << c.name;
    EXPECT_EQ(w.alarms()[0].now, c.alarm_at) << c.name;
    EXPECT_GT(m.now(), c.alarm_at) << c.name;
  }
}

TEST(Alarm, OneDueAtTheEndOfAnAccessFiresBeforeTheProgramGoesOn) {
  // Each kind of access ends on the alarm's nanosecond; the program then reports an event, which
  // is no access and costs no time: the alarm comes first.
  struct AccessCase {
    const char* name;
    Nanoseconds cost;  // the access's cost on the period PC
    std::function<void(hw::Bus&)> program;
  };
  const std::uint8_t bytes[8] = {};
  const AccessCase cases[] = {
      {"out to the DAC", 1'000, [](hw::Bus& bus) { bus.out8(0x3C9, 0x15); }},
      {"in from the DAC", 1'000, [](hw::Bus& bus) { bus.in8(0x3C9); }},
      {"out to the DAC's write index", 1'000, [](hw::Bus& bus) { bus.out8(0x3C8, 0x40); }},
      {"out to the sequencer", 1'000, [](hw::Bus& bus) { bus.out8(0x3C4, 0x02); }},
      {"in from the sequencer", 1'000, [](hw::Bus& bus) { bus.in8(0x3C5); }},
      {"cli", 30, [](hw::Bus& bus) { bus.cli(); }},
      {"sti", 30, [](hw::Bus& bus) { bus.sti(); }},
      {"a byte written to RAM", 25,
       [](hw::Bus& bus) {
         bus.write8({0x2000, 0}, 1);
       }},
      {"a block move to RAM", 200,
       [&](hw::Bus& bus) {
         bus.write_block({0x2000, 0}, bytes);
       }},
      {"a block move to the screen", 2'400,
       [&](hw::Bus& bus) {
         bus.write_block({0xA000, 0}, bytes);
       }},
      {"CPU work", 200, [](hw::Bus& bus) { bus.account(hw::Work::byte_move, 8); }},
  };
  for (const AccessCase& c : cases) {
    Machine m;
    Watcher w(m);
    hw::Registers mode;
    mode.ax = 0x0013;
    m.interrupt(0x10, mode);
    m.run([&](hw::Bus& bus) {
      m.set_alarm(m.now() + c.cost);
      c.program(bus);
      bus.report(hw::TraceEvent("after"));
    });
    std::vector<std::string> order;
    for (const Seen& s : w.seen) {
      if (s.what == "alarm" || s.what == "after") order.push_back(s.what);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"alarm", "after"})) << c.name;
  }
}

}  // namespace
