#include "pc/pit_speaker.h"

namespace pc {
namespace {

constexpr std::uint16_t counter2_port = 0x42;
constexpr std::uint16_t control_port = 0x43;
constexpr std::uint16_t speaker_port = 0x61;
constexpr Nanoseconds refresh_period = 15'085;

}  // namespace

SpeakerEdge PitSpeaker::edge_at(Clock k, bool high) {
  // Within the first 15,000 s the product fits in 64 bits, and dividing that by the constant
  // is a multiplication: the same values, without a 128-bit division for every change.
  constexpr Clock narrow = ~std::uint64_t{0} / timing::ns_per_second - timing::pit_hz;
  if (k < narrow) {
    const std::uint64_t scaled = k * timing::ns_per_second;
    const std::uint64_t time = (scaled + timing::pit_hz - 1) / timing::pit_hz;
    const std::uint64_t gap = time * timing::pit_hz - scaled;  // 0 .. pit_hz - 1
    return {time, static_cast<std::uint32_t>((gap << 32) / timing::pit_hz), high};
  }
  const timing::Wide scaled = timing::Wide{k} * timing::ns_per_second;
  const timing::Wide time = (scaled + timing::pit_hz - 1) / timing::pit_hz;
  const timing::Wide gap = time * timing::pit_hz - scaled;  // 0 .. pit_hz - 1
  return {static_cast<Nanoseconds>(time), static_cast<std::uint32_t>((gap << 32) / timing::pit_hz),
          high};
}

std::uint8_t PitSpeaker::mode() const {
  const auto raw = static_cast<std::uint8_t>((control_ >> 1) & 0x07);
  return (raw & 0x02) != 0 ? static_cast<std::uint8_t>(raw & 0x03) : raw;
}

std::uint32_t PitSpeaker::clocks_of(std::uint16_t count) const {
  if (!bcd()) return count == 0 ? 65'536u : count;
  std::uint32_t value = 0;
  std::uint32_t weight = 1;
  for (int digit = 0; digit < 4; ++digit) {
    value += ((count >> (4 * digit)) & 0x0Fu) * weight;
    weight *= 10;
  }
  return value == 0 ? 10'000u : value;
}

std::uint16_t PitSpeaker::encode(std::uint32_t value) const {
  value %= modulus();
  if (!bcd()) return static_cast<std::uint16_t>(value);
  std::uint32_t bcd_value = 0;
  for (int digit = 0; digit < 4; ++digit) {
    bcd_value |= (value % 10) << (4 * digit);
    value /= 10;
  }
  return static_cast<std::uint16_t>(bcd_value);
}

// --- ports

std::uint8_t PitSpeaker::in8(std::uint16_t port, Nanoseconds now) {
  const Clock clock = clocks_at(now);
  if (port == counter2_port) return read_counter(clock);
  if (port != speaker_port) return 0;
  const auto refresh = static_cast<std::uint8_t>(((now / refresh_period) & 1) << 4);
  const auto out = static_cast<std::uint8_t>(out2(clock) ? 0x20 : 0);
  return static_cast<std::uint8_t>((port61_ & 0x0F) | refresh | out);
}

void PitSpeaker::out8(std::uint16_t port, std::uint8_t value, Nanoseconds now) {
  const Clock clock = clocks_at(now);
  switch (port) {
    case control_port:
      if ((value >> 6) == 2) control_word(value, clock);
      if ((value >> 6) == 3) read_back(value, clock);
      return;
    case counter2_port:
      write_count(value, clock);
      return;
    case speaker_port: {
      const bool was_high = gate();
      port61_ = static_cast<std::uint8_t>(value & 0x0F);  // bits 4..7 are status on reads
      if (gate() != was_high) gate_changed(clock);
      return;
    }
    default:
      return;
  }
}

void PitSpeaker::control_word(std::uint8_t value, Clock now) {
  if (((value >> 4) & 0x03) == 0) {  // counter latch command
    if (!count_latch_) {
      count_latch_ = encode(count_element(now));
      latch_high_next_ = false;
    }
    return;
  }
  hold(false, now);
  control_ = static_cast<std::uint8_t>(value & 0x3F);
  held_out_ = mode() != 0;
  has_count_ = false;
  write_high_next_ = false;
  read_high_next_ = false;
  count_latch_.reset();
  status_latch_.reset();
  null_count_until_ = never_;
}

void PitSpeaker::read_back(std::uint8_t value, Clock now) {
  if ((value & 0x08) == 0) return;  // counter 2 not selected
  if ((value & 0x20) == 0 && !count_latch_) {
    count_latch_ = encode(count_element(now));
    latch_high_next_ = false;
  }
  if ((value & 0x10) == 0 && !status_latch_) status_latch_ = status(now);
}

void PitSpeaker::write_count(std::uint8_t value, Clock now) {
  switch (access()) {
    case 1:
      count_register_ = value;
      break;
    case 2:
      count_register_ = static_cast<std::uint16_t>(value << 8);
      break;
    case 3:
      if (!write_high_next_) {
        low_byte_ = value;
        write_high_next_ = true;
        if (mode() == 0) hold(false, now);  // the first byte stops the count, OUT low
        return;
      }
      count_register_ = static_cast<std::uint16_t>(low_byte_ | (value << 8));
      write_high_next_ = false;
      break;
    default:
      return;
  }
  count_written(now);
}

void PitSpeaker::count_written(Clock now) {
  has_count_ = true;
  switch (mode()) {
    case 0:
    case 4:
      before_out_ = mode() != 0 && out2(now);
      start_one_shot(now);
      return;
    case 1:
    case 5:
      // Loads at the next trigger; a one-shot under way goes on with the count it has.
      null_count_until_ = never_;
      return;
    default:
      break;
  }
  if (run_ == Run::periodic && now >= anchor_ && phase_at(now).end != never_) {
    // The half-cycle (or period) under way ends as it began; the new count follows it.
    phase_ = phase_at(now);
    count_ = clocks_of(count_register_);
    null_count_until_ = phase_.end;
    return;
  }
  if (gate()) {
    start_periodic(now);
    return;
  }
  // Loaded at the next clock but not counting until the gate rises.
  hold(true, now);
  held_count_ = clocks_of(count_register_);
  null_count_until_ = now + 1;
}

void PitSpeaker::gate_changed(Clock now) {
  const bool high = gate();
  switch (mode()) {
    case 0:
    case 4:
      if (run_ == Run::one_shot) {
        reanchor_one_shot(now);
        counting_ = high;
      }
      return;
    case 1:
    case 5:
      if (high && has_count_) {
        before_out_ = out2(now);
        start_one_shot(now);
      }
      return;
    default:
      if (!high) {
        hold(true, now);  // a low gate sets OUT high at once and stops the count
      } else if (has_count_) {
        start_periodic(now);  // a trigger restarts the count with OUT high
      }
      return;
  }
}

std::uint8_t PitSpeaker::read_counter(Clock now) {
  if (status_latch_) {
    const std::uint8_t value = *status_latch_;
    status_latch_.reset();
    return value;
  }
  std::uint16_t value = 0;
  bool high_byte = access() == 2;
  if (count_latch_) {
    value = *count_latch_;
    if (access() == 3) {
      high_byte = latch_high_next_;
      latch_high_next_ = !latch_high_next_;
      if (!high_byte) return static_cast<std::uint8_t>(value);
    }
    count_latch_.reset();
  } else {
    value = encode(count_element(now));
    if (access() == 3) {
      high_byte = read_high_next_;
      read_high_next_ = !read_high_next_;
    }
  }
  return static_cast<std::uint8_t>(high_byte ? value >> 8 : value);
}

std::uint8_t PitSpeaker::status(Clock now) const {
  const bool null_count = now < null_count_until_;
  return static_cast<std::uint8_t>((out2(now) ? 0x80 : 0) | (null_count ? 0x40 : 0) |
                                   (control_ & 0x3F));
}

// --- the runs

void PitSpeaker::hold(bool out, Clock now) {
  held_count_ = count_element(now);
  run_ = Run::held;
  held_out_ = out;
}

void PitSpeaker::start_one_shot(Clock now) {
  const std::uint32_t n = clocks_of(count_register_);
  if (run_ != Run::one_shot || now >= anchor_) held_count_ = count_element(now);
  run_ = Run::one_shot;
  anchor_ = now + 1;
  anchor_count_ = n % modulus();
  to_terminal_ = n;
  armed_ = true;
  counting_ = mode() == 1 || mode() == 5 || gate();
  null_count_until_ = anchor_;
}

void PitSpeaker::reanchor_one_shot(Clock clock) {
  if (clock < anchor_) return;  // the load still to come keeps its place
  const Clock elapsed = counting_ ? clock - anchor_ : 0;
  anchor_count_ =
      static_cast<std::uint32_t>((anchor_count_ + modulus() - elapsed % modulus()) % modulus());
  if (armed_ && counting_) {
    if (elapsed >= to_terminal_) {
      armed_ = false;
    } else {
      to_terminal_ -= static_cast<std::uint32_t>(elapsed);
    }
  }
  anchor_ = clock;
}

std::uint32_t PitSpeaker::phase_length(bool high, std::uint32_t count) const {
  if (mode() == 2) return high ? count - 1 : 1;
  return high ? (count + 1) / 2 : count / 2;
}

void PitSpeaker::start_periodic(Clock now) {
  const std::uint32_t n = clocks_of(count_register_);
  if (run_ != Run::periodic || now >= anchor_) held_count_ = count_element(now);
  run_ = Run::periodic;
  anchor_ = now + 1;
  before_out_ = true;
  count_ = n;
  phase_ = {anchor_, n == 1 ? never_ : anchor_ + phase_length(true, n), true, n};
  null_count_until_ = anchor_;
}

PitSpeaker::Phase PitSpeaker::phase_at(Clock clock) const {
  if (clock < phase_.end) return phase_;
  if (count_ == 1) return {phase_.end, never_, true, 1};
  const Clock since = clock - phase_.end;
  // Mostly the clock lies in the cycle right after the phase: no division needed.
  const Clock into = since < count_ ? since : since % count_;
  const Clock cycle_start = phase_.end + since - into;
  const bool first_high = !phase_.high;
  const Clock first = phase_length(first_high, count_);
  if (into < first) return {cycle_start, cycle_start + first, first_high, count_};
  return {cycle_start + first, cycle_start + count_, !first_high, count_};
}

std::uint32_t PitSpeaker::count_element(Clock clock) const {
  switch (run_) {
    case Run::held:
      return held_count_;
    case Run::one_shot: {
      if (clock < anchor_) return held_count_;
      const Clock elapsed = counting_ ? clock - anchor_ : 0;
      return static_cast<std::uint32_t>((anchor_count_ + modulus() - elapsed % modulus()) %
                                        modulus());
    }
    case Run::periodic: {
      if (clock < anchor_) return held_count_;
      const Phase phase = phase_at(clock);
      const auto into = static_cast<std::uint32_t>(clock - phase.start);
      const std::uint32_t n = phase.count;
      if (into == 0) return n;
      if (mode() == 2) return phase.high ? n - into : 1;
      if (n % 2 == 0) return n - 2 * into;
      return phase.high ? n + 1 - 2 * into : n - 1 - 2 * into;
    }
  }
  return 0;
}

bool PitSpeaker::out2(Clock clock) const {
  switch (run_) {
    case Run::held:
      return held_out_;
    case Run::periodic:
      return clock < anchor_ ? before_out_ : phase_at(clock).high;
    case Run::one_shot: {
      if (clock < anchor_) return before_out_;
      const Clock terminal = anchor_ + to_terminal_;
      if (mode() == 0 || mode() == 1) return !(armed_ && (!counting_ || clock < terminal));
      return !(armed_ && counting_ && clock == terminal);
    }
  }
  return true;
}

std::optional<PitSpeaker::Clock> PitSpeaker::next_boundary(Clock clock) const {
  switch (run_) {
    case Run::held:
      return std::nullopt;
    case Run::periodic: {
      if (clock < anchor_) return anchor_;
      const Clock end = phase_at(clock).end;
      if (end == never_) return std::nullopt;
      return end;
    }
    case Run::one_shot: {
      if (clock < anchor_) return anchor_;
      if (!armed_ || !counting_) return std::nullopt;
      const Clock terminal = anchor_ + to_terminal_;
      if (clock < terminal) return terminal;
      if (clock == terminal && (mode() == 4 || mode() == 5)) return terminal + 1;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<PitSpeaker::Clock> PitSpeaker::next_cone_change(Clock clock) const {
  if ((port61_ & 0x02) == 0) return std::nullopt;  // the cone is held off
  const bool level = out2(clock);
  // Every run changes OUT at one of its next two boundaries, or never.
  for (int step = 0; step < 3; ++step) {
    const std::optional<Clock> boundary = next_boundary(clock);
    if (!boundary) return std::nullopt;
    if (out2(*boundary) != level) return boundary;
    clock = *boundary;
  }
  return std::nullopt;
}

SpeakerState PitSpeaker::state() const {
  const bool running = run_ == Run::periodic && count_ >= 2;
  return {(port61_ & 0x03) == 0x03 && running, clocks_of(count_register_)};
}

}  // namespace pc
