// Counter 2 of the 8254 and the speaker gate, against the data sheet's timing of each mode.

#include "pc/pit_speaker.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "pc/machine.h"

namespace {

using pc::Nanoseconds;
using pc::PitSpeaker;
using Clock = PitSpeaker::Clock;

constexpr std::uint64_t pit_hz = 1'193'182;

// The first nanosecond at which counter clock k has fallen (clock k falls k / 1,193,182 s after
// power-on).
Nanoseconds after_clock(Clock k) {
  return (k * 1'000'000'000 + pit_hz - 1) / pit_hz;
}

// OUT2 after clocks from, from + 1, ..., as '1' and '0'.
std::string waveform(const PitSpeaker& pit, Clock from, int clocks) {
  std::string out;
  for (int i = 0; i < clocks; ++i) out += pit.out2(from + static_cast<Clock>(i)) ? '1' : '0';
  return out;
}

void write_count(PitSpeaker& pit, std::uint16_t count, Clock at) {
  pit.out8(0x42, static_cast<std::uint8_t>(count), after_clock(at));
  pit.out8(0x42, static_cast<std::uint8_t>(count >> 8), after_clock(at));
}

// Port 61h (bit 0 the gate, bit 1 the speaker data), the control word and the count, all at
// clock `at`.
void start_counter(PitSpeaker& pit, std::uint8_t port61, std::uint8_t control, std::uint16_t count,
                   Clock at) {
  pit.out8(0x61, port61, after_clock(at));
  pit.out8(0x43, control, after_clock(at));
  write_count(pit, count, at);
}

struct ModeCase {
  const char* name;
  std::uint8_t control;  // counter 2, low then high byte
  std::uint16_t count;
  bool triggered;   // the gate rises after the count is written (modes 1 and 5 wait for it)
  const char* out;  // OUT2 from the clock of the writes on
};

TEST(Counter2, EachModeRunsAsTheDataSheetDrawsIt) {
  const ModeCase cases[] = {
      // OUT goes high N + 1 clocks after the count is written.
      {"mode 0", 0xB0, 3, false, "0000111111"},
      // The trigger's next clock loads the count and starts an N-clock low pulse.
      {"mode 1", 0xB2, 3, true, "1000111111"},
      // Low for one clock at the end of every N-clock period.
      {"mode 2", 0xB4, 3, false, "1110110110"},
      {"mode 6 acts as mode 2", 0xBC, 3, false, "1110110110"},
      // N / 2 high, N / 2 low; an odd count is high (N + 1) / 2 and low (N - 1) / 2.
      {"mode 3, even count", 0xB6, 4, false, "1110011001"},
      {"mode 3, odd count", 0xB6, 5, false, "1111001110"},
      {"mode 7 acts as mode 3", 0xBE, 4, false, "1110011001"},
      {"mode 3, BCD count 10", 0xB7, 0x0010, false, "11111100000111"},
      // One clock low, N + 1 clocks after the count is written or the trigger.
      {"mode 4", 0xB8, 3, false, "1111011111"},
      {"mode 5", 0xBA, 3, true, "1111011111"},
  };
  for (const ModeCase& c : cases) {
    PitSpeaker pit;
    const Clock at = 100;
    pit.out8(0x61, c.triggered ? 0x00 : 0x01, after_clock(at - 10));
    pit.out8(0x43, c.control, after_clock(at));
    write_count(pit, c.count, at);
    if (c.triggered) pit.out8(0x61, 0x01, after_clock(at));
    EXPECT_EQ(waveform(pit, at, static_cast<int>(std::string(c.out).size())), c.out) << c.name;
  }
}

TEST(Counter2, ModeThreeGate) {
  PitSpeaker pit;
  const Clock at = 1'000;
  start_counter(pit, 0x01, 0xB6, 8, at);
  EXPECT_EQ(waveform(pit, at, 10), "1111100001");
  // A low gate in the low half sets OUT high at once, with no clock, and holds it there.
  EXPECT_FALSE(pit.out2(at + 6));
  pit.out8(0x61, 0x00, after_clock(at + 6));
  EXPECT_EQ(waveform(pit, at + 6, 8), "11111111");
  // A rising gate restarts the count at its next clock, with OUT high for the first half.
  pit.out8(0x61, 0x01, after_clock(at + 20));
  EXPECT_EQ(waveform(pit, at + 20, 11), "11111000011");
}

TEST(Counter2, ModeThreeTakesANewCountAtTheEndOfTheHalfCycle) {
  PitSpeaker pit;
  const Clock at = 50;
  start_counter(pit, 0x01, 0xB6, 8, at);
  write_count(pit, 4, at + 3);  // no control word: the high half under way keeps its length
  EXPECT_EQ(waveform(pit, at, 13), "1111100110011");
  // With a control word the counter starts over at once.
  pit.out8(0x43, 0xB6, after_clock(at + 20));
  write_count(pit, 6, at + 20);
  EXPECT_EQ(waveform(pit, at + 20, 8), "11110001");
}

struct HalvesCase {
  std::uint16_t count;
  Clock high;
  Clock low;
};

TEST(Counter2, ModeThreeHalvesForOddLargeAndZeroCounts) {
  const HalvesCase cases[] = {
      {75, 38, 37}, {2, 1, 1}, {3, 2, 1}, {65'535, 32'768, 32'767}, {0, 32'768, 32'768}};
  for (const HalvesCase& c : cases) {
    PitSpeaker pit;
    const Clock at = 7;
    start_counter(pit, 0x03, 0xB6, c.count, at);
    // The count loads at clock at + 1; the cone follows OUT2 while bit 1 is set.
    const auto first = pit.next_cone_change(at);
    ASSERT_TRUE(first) << c.count;
    EXPECT_EQ(*first, at + 1 + c.high) << c.count;
    const auto second = pit.next_cone_change(*first);
    ASSERT_TRUE(second) << c.count;
    EXPECT_EQ(*second - *first, c.low) << c.count;
    const auto third = pit.next_cone_change(*second);
    ASSERT_TRUE(third) << c.count;
    EXPECT_EQ(*third - *second, c.high) << c.count;
    EXPECT_TRUE(pit.state().sounding) << c.count;
    EXPECT_EQ(pit.state().divisor, c.count == 0 ? 65'536u : c.count);
  }
}

TEST(Counter2, ModeZeroPausesWhileTheGateIsLowAndStopsOnTheFirstByte) {
  PitSpeaker pit;
  const Clock at = 300;
  start_counter(pit, 0x01, 0xB0, 5, at);
  pit.out8(0x61, 0x00, after_clock(at + 3));  // clocks at + 4 .. at + 7 are not counted
  pit.out8(0x61, 0x01, after_clock(at + 7));
  EXPECT_EQ(waveform(pit, at, 12), "000000000011");
  // A new count sets OUT low again; its first byte alone already stops the count.
  pit.out8(0x42, 0x02, after_clock(at + 20));
  EXPECT_EQ(waveform(pit, at + 20, 6), "000000");
  pit.out8(0x42, 0x00, after_clock(at + 25));
  EXPECT_EQ(waveform(pit, at + 25, 5), "00011");
}

TEST(Counter2, AControlWordSetsOutToItsModesStartLevel) {
  PitSpeaker pit;
  start_counter(pit, 0x03, 0xB6, 10, 10);
  EXPECT_FALSE(pit.out2(17));
  pit.out8(0x43, 0xB0, after_clock(17));  // mode 0: low, and no count until one is written
  EXPECT_EQ(waveform(pit, 17, 30), std::string(30, '0'));
  pit.out8(0x43, 0xB4, after_clock(50));  // mode 2: high
  EXPECT_EQ(waveform(pit, 50, 30), std::string(30, '1'));
  EXPECT_FALSE(pit.next_cone_change(50));
}

TEST(SpeakerGate, TheConeFollowsOut2AndTheDataBit) {
  PitSpeaker pit;
  pit.out8(0x43, 0xB6, after_clock(10));
  write_count(pit, 4, 10);
  // Gate on, data off: the counter runs and port 61h bit 5 shows it, the cone stays still.
  pit.out8(0x61, 0x01, after_clock(10));
  EXPECT_FALSE(pit.cone(11));
  EXPECT_EQ(pit.in8(0x61, after_clock(11)) & 0x23, 0x21);
  EXPECT_EQ(pit.in8(0x61, after_clock(14)) & 0x23, 0x01);
  EXPECT_FALSE(pit.next_cone_change(11));
  EXPECT_FALSE(pit.state().sounding);
  // Gate off, data on: OUT2 is held high and the cone with it, with no tone.
  pit.out8(0x61, 0x02, after_clock(14));
  EXPECT_TRUE(pit.cone(14));
  EXPECT_FALSE(pit.next_cone_change(14));
  EXPECT_FALSE(pit.state().sounding);
  // Both: the tone, from the gate's restart.
  pit.out8(0x61, 0x03, after_clock(20));
  EXPECT_TRUE(pit.state().sounding);
  EXPECT_EQ(pit.next_cone_change(20), Clock{23});
  // Writes keep bits 0..3 of port 61h.
  pit.out8(0x61, 0xFF, after_clock(30));
  EXPECT_EQ(pit.port61(), 0x0F);
}

TEST(Counter2, ReadsTheCountAndTheStatus) {
  PitSpeaker pit;
  pit.out8(0x61, 0x01, after_clock(100));
  pit.out8(0x43, 0xB6, after_clock(100));
  // Read-back of counter 2's status: OUT high, null count (no count yet), the control bits.
  pit.out8(0x43, 0xE8, after_clock(100));
  EXPECT_EQ(pit.in8(0x42, after_clock(100)), 0xC0 | 0x36);
  write_count(pit, 10, 100);
  // Mode 3 counts down by two: 10 at the load (clock 101), 6 two clocks later.
  pit.out8(0x43, 0x80, after_clock(103));  // latch
  EXPECT_EQ(pit.in8(0x42, after_clock(109)), 6);
  EXPECT_EQ(pit.in8(0x42, after_clock(109)), 0);
  pit.out8(0x43, 0xE8, after_clock(103));
  EXPECT_EQ(pit.in8(0x42, after_clock(103)), 0x80 | 0x36);  // loaded: no null count
  // Mode 2 counts down by one; a read without a latch gives the count as it stands.
  pit.out8(0x43, 0xB4, after_clock(200));
  write_count(pit, 300, 200);
  EXPECT_EQ(pit.in8(0x42, after_clock(211)), 290 & 0xFF);
  EXPECT_EQ(pit.in8(0x42, after_clock(211)), 290 >> 8);
  // BCD: mode 0 from 100 (0x0100), 30 clocks after the load: 70, read as 0x70.
  pit.out8(0x43, 0xB1, after_clock(400));
  write_count(pit, 0x0100, 400);
  pit.out8(0x43, 0x80, after_clock(431));
  EXPECT_EQ(pit.in8(0x42, after_clock(431)), 0x70);
  EXPECT_EQ(pit.in8(0x42, after_clock(431)), 0x00);
  // Low-byte access reads the low byte each time.
  pit.out8(0x43, 0x94, after_clock(500));
  pit.out8(0x42, 200, after_clock(500));
  EXPECT_EQ(pit.in8(0x42, after_clock(521)), 180);
  EXPECT_EQ(pit.in8(0x42, after_clock(522)), 179);
}

// --- the machine's report of the cone

class SpeakerListener final : public pc::MachineObserver {
 public:
  bool hears_speaker() const override { return true; }
  void on_speaker(const pc::SpeakerEdge& edge) override { edges.push_back(edge); }
  void on_event(Nanoseconds time, const hw::TraceEvent& event) override {
    if (event.name != "speaker") return;
    std::string text = std::to_string(time);
    for (const auto& field : event.items()) {
      text += ' ';
      text += field.key;
      text += '=';
      if (const auto* on = std::get_if<bool>(&field.value)) text += *on ? "true" : "false";
      if (const auto* hz = std::get_if<double>(&field.value)) text += std::to_string(*hz);
    }
    speaker_events.push_back(text);
  }
  std::vector<pc::SpeakerEdge> edges;
  std::vector<std::string> speaker_events;
};

TEST(MachineSpeaker, ReportsEveryChangeOfTheConeOnTheCountersClock) {
  pc::Machine m;
  SpeakerListener listener;
  m.set_observer(&listener);
  m.out8(0x43, 0xB6);
  m.out8(0x42, 100);
  m.out8(0x42, 0);
  const Nanoseconds on_at = m.now();
  m.out8(0x61, 0x03);
  m.account(hw::Work::byte_move, 40'000);  // 1 ms
  m.flush_speaker();
  ASSERT_GE(listener.edges.size(), 20u);
  // The data bit raises the cone at once (the gate held OUT2 high).
  EXPECT_EQ(listener.edges[0], (pc::SpeakerEdge{on_at, 0, true}));
  // Then every 50 clocks from the load at the clock after the gate rose.
  const Clock load = on_at * pit_hz / 1'000'000'000 + 1;
  for (std::size_t i = 1; i < listener.edges.size(); ++i) {
    const Clock k = load + 50 * i;
    // The first nanosecond at or after the clock, and how far before it the clock fell.
    const std::uint64_t exact = k * 1'000'000'000;  // k is small here: no overflow
    const std::uint64_t ns = (exact + pit_hz - 1) / pit_hz;
    EXPECT_EQ(listener.edges[i].time, ns) << i;
    EXPECT_EQ(listener.edges[i].early,
              static_cast<std::uint32_t>(((ns * pit_hz - exact) << 32) / pit_hz))
        << i;
    EXPECT_EQ(listener.edges[i].high, i % 2 == 0) << i;
  }
  EXPECT_LE(listener.edges.back().time, m.now());
  // Switched off: the cone drops at the write, if it was up, and then stands still.
  const std::size_t before = listener.edges.size();
  const Nanoseconds off_at = m.now();
  m.out8(0x61, 0x00);
  m.account(hw::Work::byte_move, 40'000);
  m.flush_speaker();
  if (listener.edges[before - 1].high) {
    ASSERT_EQ(listener.edges.size(), before + 1);
    EXPECT_EQ(listener.edges.back(), (pc::SpeakerEdge{off_at, 0, false}));
  } else {
    EXPECT_EQ(listener.edges.size(), before);
  }
}

TEST(MachineSpeaker, TracesWhenTheToneStartsChangesPitchAndStops) {
  pc::Machine m;
  SpeakerListener listener;
  m.set_observer(&listener);
  m.out8(0x43, 0xB6);
  m.out8(0x42, 0xA9);
  m.out8(0x42, 0x0A);                            // 0x0AA9 = 2729
  EXPECT_TRUE(listener.speaker_events.empty());  // the gate is still off
  const Nanoseconds on_at = m.now();
  m.out8(0x61, 0x03);
  m.out8(0x61, 0x03);  // nothing new
  const Nanoseconds change_at = m.now();
  m.out8(0x42, 0x4B);  // low byte: no new count yet
  m.out8(0x42, 0x00);  // 75, taken up at the end of the half-cycle
  const Nanoseconds off_at = m.now();
  m.out8(0x61, 0x01);  // data bit off
  const std::vector<std::string> expected{
      std::to_string(on_at) + " on=true hz=" + std::to_string(1'193'182.0 / 2729),
      std::to_string(change_at + 1'000) + " on=true hz=" + std::to_string(1'193'182.0 / 75),
      std::to_string(off_at) + " on=false"};
  EXPECT_EQ(listener.speaker_events, expected);
}

}  // namespace
