// The scheduler's rules where two events meet at one nanosecond, and its one next due with the
// interrupt flag's say over ticks and keys.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "pc/scheduler.h"

namespace {

using pc::EventKind;
using pc::Nanoseconds;
using pc::Scheduler;
namespace timing = pc::timing;

const Nanoseconds first_retrace = timing::retrace_start(0);
const Nanoseconds first_tick = timing::tick_due(1);

TEST(Scheduler, EventsAtOneNanosecondComeInTheirOrder) {
  struct Case {
    std::string what;
    Nanoseconds alarm;  // 0: none
    Nanoseconds key;    // 0: none
    Nanoseconds at;     // the moment asked about
    std::optional<EventKind> observed;
    std::optional<EventKind> interrupt;
  };
  const Case cases[] = {
      {"a retrace before an alarm at its nanosecond", first_retrace, 0, first_retrace,
       EventKind::retrace, std::nullopt},
      {"an alarm a nanosecond before the retrace", first_retrace - 1, 0, first_retrace,
       EventKind::alarm, std::nullopt},
      {"nothing before the retrace", 0, 0, first_retrace - 1, std::nullopt, std::nullopt},
      {"a key before a tick at its nanosecond", 0, first_tick, first_tick, EventKind::retrace,
       EventKind::key},
      {"a tick before a key a nanosecond later", 0, first_tick + 1, first_tick + 1,
       EventKind::retrace, EventKind::tick},
      {"a key not yet due", 0, first_retrace + 5, first_retrace, EventKind::retrace, std::nullopt},
  };
  for (const Case& c : cases) {
    Scheduler s(0);
    if (c.alarm != 0) s.add_alarm(c.alarm);
    if (c.key != 0) s.add_key(c.key, {});
    EXPECT_EQ(s.observed_due(c.at), c.observed) << c.what;
    EXPECT_EQ(s.interrupt_due(c.at), c.interrupt) << c.what;
  }
}

TEST(Scheduler, NextDueCountsInterruptsOnlyWhileTheyCanBeDelivered) {
  // The first tick (54.9 ms) comes after the first retrace (13.3 ms); a key before both.
  Scheduler s(0);
  const Nanoseconds key = first_retrace / 2;
  s.add_key(key, {});
  s.refresh(true);
  EXPECT_EQ(s.next_due(), key);
  s.select(false);  // cli: the key waits, the retrace does not
  EXPECT_EQ(s.next_due(), first_retrace);
  s.select(true);
  EXPECT_EQ(s.next_due(), key);

  // A time limit is due the nanosecond after it, when the clock has passed it.
  Scheduler limited(0);
  limited.set_time_limit(1'000);
  limited.refresh(false);
  EXPECT_EQ(limited.next_due(), 1'001u);
  EXPECT_FALSE(limited.past_time_limit(1'000));
  EXPECT_TRUE(limited.past_time_limit(1'001));
}

TEST(Scheduler, RetracesAndTicksFollowTheirPeriods) {
  // Made mid-frame, the first retrace is that frame's own when it is still to come.
  Scheduler s(timing::frame_start(3) + 1);
  EXPECT_EQ(s.retrace_at(), timing::retrace_start(3));
  EXPECT_EQ(s.take_retrace(), 3u);
  EXPECT_EQ(s.retrace_at(), timing::retrace_start(4));
  EXPECT_EQ(s.next_interrupt(), first_tick);
  s.take_tick();
  s.take_tick();
  EXPECT_EQ(s.ticks_delivered(), 2u);
  EXPECT_EQ(s.next_interrupt(), timing::tick_due(3));
  // Alarms come earliest first, whatever order they were set in; keys in time order, one set
  // for a time already taken after those before it.
  s.add_alarm(900);
  s.add_alarm(300);
  EXPECT_EQ(s.alarm_at(), 300u);
  EXPECT_EQ(s.take_alarm(), 300u);
  EXPECT_EQ(s.take_alarm(), 900u);
  EXPECT_EQ(s.alarm_at(), Scheduler::never);
  s.add_key(50, {0x1E, 'a'});
  s.add_key(10, {0x30, 'b'});
  s.add_key(50, {0x2E, 'c'});
  EXPECT_EQ(s.take_key().ascii, 'b');
  EXPECT_EQ(s.take_key().ascii, 'a');
  EXPECT_EQ(s.take_key().ascii, 'c');
  EXPECT_FALSE(s.keys_pending());
}

}  // namespace
