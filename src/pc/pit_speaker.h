#pragma once
// Counter 2 of the 8254 programmable interval timer and the speaker bits of port 61h, as the
// 8254 data sheet gives them. Ports:
//   43h  control word. For counter 2 (bits 7-6 = 10): access (bits 5-4: 0 latches the count,
//        1 low byte, 2 high byte, 3 low then high byte), counting mode (bits 3-1; 6 and 7 act as
//        2 and 3) and BCD counting (bit 0). A read-back command (bits 7-6 = 11) with bit 3 set
//        latches counter 2's count (unless bit 5 is set) and status (unless bit 4 is set).
//        Words for counters 0 and 1 are ignored: counter 0 keeps dividing by 65,536 for the
//        BIOS tick.
//   42h  counter 2. Writes the count in the access mode set (0 counts 65,536, or 10,000 in BCD);
//        reads give the latched status, else the latched count, else the count as it stands.
//   61h  bit 0: GATE2; bit 1: speaker data enable. Reads also give bit 4 (the refresh toggle,
//        every 15 us) and bit 5 (OUT2); writes keep bits 0..3.
// The speaker cone is driven by OUT2 AND bit 1 of port 61h.
//
// The counter runs on its own clock, 1,193,182 Hz: clock k falls k x 1e9 / 1,193,182 ns after
// power-on, mostly between two nanoseconds of the virtual clock. A count, a trigger (a rising
// gate) and the gate's level act at the first clock after they are written.
//
// Counting modes, as the data sheet describes them:
//   0  OUT low; N clocks after the count is loaded OUT goes high and stays high. A low gate
//      pauses the count. A new count, or the first byte of a two-byte count, sets OUT low.
//   1  OUT high; a trigger loads the count and sets OUT low for N clocks (retriggerable).
//   2  OUT high; low for one clock at the end of every period of N clocks. A low gate stops the
//      count and sets OUT high at once; a trigger reloads it. A new count takes effect at the
//      end of the period under way.
//   3  square wave of N clocks: high for ceil(N / 2) clocks, low for floor(N / 2), starting
//      high. A low gate stops it and sets OUT high at once; a trigger restarts it high. A new
//      count takes effect at the end of the half-cycle under way.
//   4  OUT high; low for one clock N clocks after the count is loaded. A low gate pauses the
//      count.
//   5  OUT high; low for one clock N clocks after a trigger loads the count (retriggerable).
// After the terminal count the one-shot modes (0, 1, 4, 5) count on from 0 downwards without
// changing OUT. A control word stops counting and sets OUT to its mode's start level (low in
// mode 0, high otherwise) until a count is written.
//
// Beyond the data sheet: a count of 1 in modes 2 and 3 (which it does not allow) holds OUT high,
// and a new count written while it does loads at the next clock. In BCD a digit above 9 counts
// with its binary weight (0x00FA counts 10 + 15 x 10 = 160).

#include <cstdint>
#include <optional>

#include "pc/timing.h"

namespace pc {

// The cone's drive changed to `high`. Like every edge of the machine's clocks it belongs to the
// first whole nanosecond at or after it, `time`; the counter's own changes fall on its clock,
// between two nanoseconds, `early` / 2^32 ns before `time` (0 for a change made by a write).
struct SpeakerEdge {
  Nanoseconds time = 0;
  std::uint32_t early = 0;
  bool high = false;
  friend constexpr bool operator==(SpeakerEdge, SpeakerEdge) = default;
};

// Whether the speaker plays a tone, for the trace: counter 2 in mode 2 or 3 running with a count
// of 2 or more, its gate and the speaker data bit set; `divisor` is that count (the one written
// last, which a running counter takes up at the end of its half-cycle or period).
struct SpeakerState {
  bool sounding = false;
  std::uint32_t divisor = 65'536;
  friend constexpr bool operator==(SpeakerState, SpeakerState) = default;
};

class PitSpeaker {
 public:
  using Clock = std::uint64_t;  // counter clocks since power-on

  // Counter clocks that have fallen at or before time t, and when clock k falls.
  static constexpr Clock clocks_at(Nanoseconds t) { return timing::pit_clocks_at(t); }
  static SpeakerEdge edge_at(Clock k, bool high);

  std::uint8_t in8(std::uint16_t port, Nanoseconds now);
  void out8(std::uint16_t port, std::uint8_t value, Nanoseconds now);

  // OUT2 and the cone's drive once every clock up to `clock` has fallen (and nothing is written
  // meanwhile).
  bool out2(Clock clock) const;
  bool cone(Clock clock) const { return (port61_ & 0x02) != 0 && out2(clock); }
  // The first clock after `clock` at which the cone's drive changes by itself.
  std::optional<Clock> next_cone_change(Clock clock) const;

  SpeakerState state() const;
  std::uint8_t port61() const { return port61_; }
  std::uint8_t counter2_mode() const { return mode(); }

 private:
  enum class Run : std::uint8_t {
    held,      // OUT stays at held_out_
    one_shot,  // modes 0, 1, 4, 5 with a count loaded (or loading at anchor_)
    periodic,  // modes 2 and 3 counting
  };
  // One half-cycle (mode 3) or one part of a period (mode 2: N - 1 clocks high, then 1 low).
  struct Phase {
    Clock start = 0;
    Clock end = 0;  // never_ when it does not end
    bool high = true;
    std::uint32_t count = 0;  // the count it was loaded with
  };
  static constexpr Clock never_ = ~Clock{0};

  // The counting mode in effect (6 and 7 act as 2 and 3).
  std::uint8_t mode() const;
  bool bcd() const { return (control_ & 0x01) != 0; }
  std::uint8_t access() const { return static_cast<std::uint8_t>((control_ >> 4) & 0x03); }
  bool gate() const { return (port61_ & 0x01) != 0; }
  // The number of clocks a count register value stands for (0 is the largest).
  std::uint32_t clocks_of(std::uint16_t count) const;
  std::uint32_t modulus() const { return bcd() ? 10'000u : 65'536u; }

  void control_word(std::uint8_t value, Clock now);
  void read_back(std::uint8_t value, Clock now);
  void write_count(std::uint8_t value, Clock now);
  void count_written(Clock now);
  void gate_changed(Clock now);
  // The next clock after `clock` at which the run may change OUT.
  std::optional<Clock> next_boundary(Clock clock) const;
  std::uint8_t read_counter(Clock now);
  std::uint8_t status(Clock now) const;

  // The periodic run's phases: the one under way at `clock`, and its lengths.
  std::uint32_t phase_length(bool high, std::uint32_t count) const;
  Phase phase_at(Clock clock) const;
  void start_periodic(Clock now);
  void start_one_shot(Clock now);
  void hold(bool out, Clock now);
  // Moves the one-shot run's anchor to `clock`, keeping what it does from there.
  void reanchor_one_shot(Clock clock);
  // The count element as it stands after `clock`, in clocks still to count (0 for 65,536).
  std::uint32_t count_element(Clock clock) const;
  std::uint16_t encode(std::uint32_t value) const;

  std::uint8_t control_ = 0x36;  // mode 3, low then high byte, binary
  std::uint16_t count_register_ = 0;
  std::uint8_t low_byte_ = 0;
  bool write_high_next_ = false;
  bool read_high_next_ = false;
  bool has_count_ = true;  // a count has been written since the last control word
  std::optional<std::uint16_t> count_latch_;
  bool latch_high_next_ = false;
  std::optional<std::uint8_t> status_latch_;
  Clock null_count_until_ = 0;  // the written count is not in the count element before this
  std::uint8_t port61_ = 0;

  Run run_ = Run::held;
  bool held_out_ = true;
  std::uint32_t held_count_ = 0;  // the count element while held
  // Before `anchor_` (a load still to come) OUT stays at before_out_.
  Clock anchor_ = 0;
  bool before_out_ = true;
  // one_shot: the count element holds anchor_count_ at anchor_ and goes down by one each
  // clock after it while counting_; the terminal count falls `to_terminal_` clocks after
  // anchor_ while armed_.
  std::uint32_t anchor_count_ = 0;
  std::uint32_t to_terminal_ = 0;
  bool counting_ = false;
  bool armed_ = false;
  // periodic: the phase under way from anchor_, then phases of `count_` clocks.
  Phase phase_{};
  std::uint32_t count_ = 65'536;
};

}  // namespace pc
