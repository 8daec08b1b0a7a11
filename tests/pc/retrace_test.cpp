// The vertical retrace as the program and a front end see it: the observer's call, bit 3 of
// 3DAh and a poll that can only be waiting, all at the retrace's first nanosecond.

#include <gtest/gtest.h>

#include <vector>

#include "pc/machine.h"

namespace {

using pc::Machine;
using pc::Nanoseconds;

// Retraces of frames 0 and 1 begin at 412 x 800 and 861 x 800 dots of 25.175 MHz.
constexpr Nanoseconds retrace_0 = 13'092'354;
constexpr Nanoseconds retrace_1 = 27'360'477;

class RetraceTimes final : public pc::MachineObserver {
 public:
  explicit RetraceTimes(Machine& machine) : m(machine) { m.set_observer(this); }
  void on_retrace(std::uint64_t frame) override { seen.push_back({frame, m.now()}); }
  struct Seen {
    std::uint64_t frame;
    Nanoseconds at;
    friend bool operator==(const Seen&, const Seen&) = default;
  };
  Machine& m;
  std::vector<Seen> seen;
};

struct Poll {
  Nanoseconds at;
  std::uint8_t status;
  friend bool operator==(const Poll&, const Poll&) = default;
};
std::ostream& operator<<(std::ostream& out, const Poll& p) {
  return out << "3DAh " << int{p.status} << " at " << p.at;
}

// Reads 3DAh until bit 3 is set, as wait_retrace does, noting each read.
std::vector<Poll> poll_for_retrace(Machine& m) {
  std::vector<Poll> polls;
  for (;;) {
    const Nanoseconds at = m.now();
    const std::uint8_t status = m.in8(0x3DA);
    polls.push_back({at, status});
    if ((status & 0x08) != 0) return polls;
  }
}

TEST(Retrace, ObserverCallAndStatusBitAgreeOnTheFirstNanosecond) {
  Machine m;
  RetraceTimes retraces(m);
  // The first poll sees the display (bit 0 clear, dot 0 of line 0); the one that follows the
  // clock's jump reads at the retrace's first nanosecond, in vertical (so also display) blanking.
  EXPECT_EQ(poll_for_retrace(m), (std::vector<Poll>{{0, 0x00}, {retrace_0, 0x09}}));
  EXPECT_EQ(retraces.seen, (std::vector<RetraceTimes::Seen>{{0, retrace_0}}));
  // Inside the retrace one read is enough.
  const Nanoseconds inside = m.now();
  EXPECT_EQ(poll_for_retrace(m), (std::vector<Poll>{{inside, 0x09}}));
  // The next wait after the retrace has ended lands on the next one.
  m.account(hw::Work::byte_move, 4'000);  // 100 us
  const std::vector<Poll> polls = poll_for_retrace(m);
  ASSERT_EQ(polls.size(), 2u);
  EXPECT_EQ(polls[1], (Poll{retrace_1, 0x09}));
  EXPECT_EQ(retraces.seen.back(), (RetraceTimes::Seen{1, retrace_1}));
}

TEST(Retrace, APollStopsWaitingForAnInterruptThatFallsDueFirst) {
  for (const bool interrupts : {true, false}) {
    Machine m;
    m.schedule_key(5'000'000);
    if (!interrupts) m.cli();
    const std::vector<Poll> polls = poll_for_retrace(m);
    ASSERT_GE(polls.size(), 2u);
    EXPECT_EQ(polls.back(), (Poll{retrace_0, 0x09})) << interrupts;
    if (interrupts) {
      // The key's interrupt runs at its time, then polling goes on.
      ASSERT_EQ(polls.size(), 3u);
      EXPECT_GT(polls[1].at, 5'000'000u);
      EXPECT_LT(polls[1].at, 5'100'000u);
      EXPECT_EQ(m.keys_buffered(), 1u);
    } else {
      EXPECT_EQ(polls.size(), 2u);
      EXPECT_EQ(m.keys_buffered(), 0u);
      m.sti();
      EXPECT_EQ(m.keys_buffered(), 1u);
    }
  }
}

}  // namespace
