#pragma once
// The machine's clock as a scheduler of named events, each kind kept as it comes:
//   retrace     the next display frame's vertical retrace; one a frame, 70.086 a second
//   alarm       a moment a front end set; any number, the earliest first
//   time_limit  the moment after which the run stops; at most one
//   tick        the next BIOS timer tick (INT 08h); one every 65,536 PIT clocks
//   key         a key press a front end scheduled (INT 09h); any number, in time order
// Retraces, alarms and the time limit fall due at their nanosecond whatever the CPU does. Ticks
// and keys are interrupts: they wait while the interrupt flag is clear or an interrupt routine
// runs. The scheduler keeps one "next due", the first nanosecond at which anything can happen,
// so that an access that ends before it moves the clock and does nothing else.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <queue>
#include <vector>

#include "pc/keystroke.h"
#include "pc/timing.h"

namespace pc {

enum class EventKind : std::uint8_t { retrace, alarm, time_limit, tick, key };

class Scheduler {
 public:
  static constexpr Nanoseconds never = ~Nanoseconds{0};

  // The first retrace after `now` and the first BIOS tick; nothing else pending. Call
  // refresh before asking for next_due().
  explicit Scheduler(Nanoseconds now)
      : retrace_frame_(timing::next_retrace_frame(now)),
        retrace_at_(timing::retrace_start(retrace_frame_)) {}

  // The first nanosecond at which an event falls due, as the last refresh or select found it:
  // the machine's fast paths compare the clock with this alone.
  Nanoseconds next_due() const { return next_due_; }

  // Finds next_due() again after an event was taken or scheduled; `interrupts`: whether an
  // interrupt can be delivered now (the flag set, no interrupt routine running).
  void refresh(bool interrupts) {
    Nanoseconds observed = retrace_at_;
    if (!alarms_.empty()) observed = std::min(observed, alarms_.top());
    if (time_limit_ != never) observed = std::min(observed, time_limit_ + 1);
    next_observed_ = observed;
    next_interrupt_ = next_interrupt();
    select(interrupts);
  }
  // The same after a change of `interrupts` alone, from the times refresh found.
  void select(bool interrupts) {
    next_due_ = interrupts && next_interrupt_ < next_observed_ ? next_interrupt_ : next_observed_;
  }

  // --- retraces and alarms

  // The retrace or alarm due first at or before `target`: a retrace before an alarm at the same
  // nanosecond. Nothing when neither is due by then.
  std::optional<EventKind> observed_due(Nanoseconds target) const {
    const Nanoseconds alarm = alarms_.empty() ? never : alarms_.top();
    if (retrace_at_ <= target && retrace_at_ <= alarm) return EventKind::retrace;
    if (alarm <= target) return EventKind::alarm;
    return std::nullopt;
  }
  Nanoseconds retrace_at() const { return retrace_at_; }
  // The retrace due: its display frame; the next frame's retrace is scheduled.
  std::uint64_t take_retrace() {
    const std::uint64_t frame = retrace_frame_++;
    retrace_at_ = timing::retrace_start(retrace_frame_);
    return frame;
  }
  void add_alarm(Nanoseconds at) { alarms_.push(at); }
  Nanoseconds alarm_at() const { return alarms_.empty() ? never : alarms_.top(); }
  // The earliest alarm, no longer pending.
  Nanoseconds take_alarm() {
    const Nanoseconds at = alarms_.top();
    alarms_.pop();
    return at;
  }

  // --- the time limit

  void set_time_limit(Nanoseconds limit) { time_limit_ = limit; }
  bool past_time_limit(Nanoseconds now) const { return now > time_limit_; }

  // --- interrupts: ticks and keys

  // The first tick or key, whether or not one can be delivered.
  Nanoseconds next_interrupt() const {
    return keys_.empty() ? tick_at_ : std::min(tick_at_, keys_.front().at);
  }
  // The interrupt due at `now`: a key before a tick due at or after it.
  std::optional<EventKind> interrupt_due(Nanoseconds now) const {
    if (!keys_.empty() && keys_.front().at <= now && keys_.front().at <= tick_at_) {
      return EventKind::key;
    }
    if (tick_at_ <= now) return EventKind::tick;
    return std::nullopt;
  }
  // The tick due, delivered; the next one scheduled.
  void take_tick() { tick_at_ = timing::tick_due(++ticks_delivered_ + 1); }
  std::uint64_t ticks_delivered() const { return ticks_delivered_; }
  // A key press at `at`, after those scheduled for the same time or before.
  void add_key(Nanoseconds at, Keystroke key) {
    const auto later = std::ranges::upper_bound(keys_, at, {}, &ScheduledKey::at);
    keys_.insert(later, {at, key});
  }
  bool keys_pending() const { return !keys_.empty(); }
  // The first key scheduled, no longer pending.
  Keystroke take_key() {
    const Keystroke key = keys_.front().key;
    keys_.pop_front();
    return key;
  }

 private:
  struct ScheduledKey {
    Nanoseconds at;
    Keystroke key;
  };

  Nanoseconds next_due_ = 0;
  // The next retrace, alarm or time limit, and the next tick or key, as refresh last found them.
  Nanoseconds next_observed_ = 0;
  Nanoseconds next_interrupt_ = 0;
  std::uint64_t retrace_frame_;
  Nanoseconds retrace_at_;
  std::priority_queue<Nanoseconds, std::vector<Nanoseconds>, std::greater<>> alarms_;
  Nanoseconds time_limit_ = never;
  std::uint64_t ticks_delivered_ = 0;
  Nanoseconds tick_at_ = timing::tick_due(1);
  std::deque<ScheduledKey> keys_;  // in time order
};

}  // namespace pc
