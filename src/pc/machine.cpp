#include "pc/machine.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>

#include "pc/bios_data_area.h"
#include "pc/cost_table.h"

namespace pc {
namespace {

constexpr std::uint32_t memory_size = 0x100000;
constexpr std::uint32_t tick_count_address = bda::tick_count;
constexpr std::uint16_t input_status_port = 0x3DA;

bool is_vga_port(std::uint16_t port) {
  return (port >= 0x3C0 && port <= 0x3CF) || port == 0x3D4 || port == 0x3D5;
}
bool is_speaker_port(std::uint16_t port) {
  return port == 0x42 || port == 0x43 || port == 0x61;
}

}  // namespace

Machine::Machine() : Machine(std::span<const std::string>{}) {}

Machine::Machine(std::span<const std::string> text_screen)
    : Machine(std::vector<std::uint8_t>(memory_size, 0), text_screen) {}

Machine::Machine(std::vector<std::uint8_t> memory, std::span<const std::string> text_screen)
    : memory_(std::move(memory)) {
  power_on(text_screen);
  refresh_next_event();
}

Machine::~Machine() = default;

void Machine::reset(std::span<const std::string> text_screen) {
  // The constructor is the one definition of the power-on state: the machine is made again in
  // its own place, with only its memory's allocation carried over. A machine half made would
  // be no machine at all, so a failure to make it ends the process.
  std::vector<std::uint8_t> memory = std::move(memory_);
  std::memset(memory.data(), 0, memory.size());
  std::destroy_at(this);
  try {
    ::new (static_cast<void*>(this)) Machine(std::move(memory), text_screen);
  } catch (...) {
    std::terminate();
  }
}

std::span<std::uint8_t> Machine::load(std::uint16_t segment, std::span<const std::uint8_t> bytes) {
  const std::uint32_t start = std::uint32_t{segment} << 4;
  if (start >= 0xA0000 || bytes.size() > 0xA0000 - start) {
    throw std::out_of_range("program data does not fit in conventional memory");
  }
  if (!bytes.empty()) std::memcpy(memory_.data() + start, bytes.data(), bytes.size());
  return {memory_.data() + start, bytes.size()};
}

int Machine::run(const std::function<void(hw::Bus&)>& entry) {
  deliver_interrupts();
  try {
    entry(*this);
  } catch (const ProgramEnded& ended) {
    return ended.exit_code;
  }
  return 0;
}

void Machine::schedule_key(Nanoseconds at, Keystroke key) {
  scheduler_.add_key(std::max(at, now_), key);
  refresh_next_event();
}

void Machine::set_time_limit(Nanoseconds limit) {
  scheduler_.set_time_limit(limit);
  refresh_next_event();
}

void Machine::set_alarm(Nanoseconds at) {
  scheduler_.add_alarm(at);
  // From inside an observer call the loop that made it picks the alarm up.
  if (!firing_observer_events_) fire_observer_events(now_);
  refresh_next_event();
}

hw::FarPtr Machine::vector(std::uint8_t number) const {
  const std::uint32_t at = std::uint32_t{number} * 4;
  return {memory_word(at + 2), memory_word(at)};
}

void Machine::set_vector(std::uint8_t number, hw::FarPtr address) {
  const std::uint32_t at = std::uint32_t{number} * 4;
  set_memory_word(at, address.offset);
  set_memory_word(at + 2, address.segment);
}

void Machine::set_memory_word(std::uint32_t linear, std::uint16_t value) {
  memory_[linear & 0xFFFFF] = static_cast<std::uint8_t>(value);
  memory_[(linear + 1) & 0xFFFFF] = static_cast<std::uint8_t>(value >> 8);
}

std::uint64_t Machine::routine_calls(const hw::InterruptRoutine& routine) const {
  for (std::size_t i = 0; i < routines_.size(); ++i) {
    if (routines_[i] == &routine) return routine_calls_[i];
  }
  return 0;
}

// --- the clock

void Machine::advance_to(Nanoseconds target) {
  fire_observer_events(target);
  now_ = std::max(now_, target);
  if (scheduler_.past_time_limit(now_)) throw MachineStopped("the run passed its time limit");
  deliver_interrupts();
  refresh_next_event();
}

void Machine::fire_observer_events(Nanoseconds target) {
  // An observer may set further alarms from inside its call; they join this loop.
  struct Firing {
    bool& flag;
    explicit Firing(bool& f) : flag(f) { flag = true; }
    ~Firing() { flag = false; }
    Firing(const Firing&) = delete;
    Firing& operator=(const Firing&) = delete;
  } firing(firing_observer_events_);
  for (std::optional<EventKind> due; (due = scheduler_.observed_due(target));) {
    if (*due == EventKind::retrace) {
      now_ = std::max(now_, scheduler_.retrace_at());
      const std::uint64_t frame = scheduler_.take_retrace();
      if (observer_ != nullptr) observer_->on_retrace(frame);
    } else {
      const Nanoseconds alarm = scheduler_.take_alarm();
      now_ = std::max(now_, alarm);
      if (observer_ != nullptr) observer_->on_alarm(alarm);
    }
  }
}

void Machine::deliver_interrupts() {
  // Each routine's own accesses advance the clock and may make the next interrupt due; it runs
  // after this one returns, never inside it.
  while (interrupts_deliverable()) {
    const std::optional<EventKind> due = scheduler_.interrupt_due(now_);
    if (!due) return;
    if (*due == EventKind::key) {
      keyboard_interrupt(scheduler_.take_key());
    } else {
      timer_tick();
    }
  }
}

// --- memory

Machine::Region Machine::region_of(std::uint32_t linear) {
  if (linear < 0xA0000) return Region::ram;
  if (linear < 0xC0000) return Region::video;
  if (linear < 0xC8000 || linear >= 0xF0000) return Region::rom;
  return Region::open_bus;
}

std::uint32_t Machine::region_end(std::uint32_t linear) {
  for (const std::uint32_t boundary : {0xA0000U, 0xC0000U, 0xC8000U, 0xF0000U}) {
    if (linear < boundary) return boundary;
  }
  return memory_size;
}

std::uint32_t Machine::region_start(std::uint32_t linear) {
  std::uint32_t start = 0;
  for (const std::uint32_t boundary : {0xA0000U, 0xC0000U, 0xC8000U, 0xF0000U}) {
    if (linear >= boundary) start = boundary;
  }
  return start;
}

Nanoseconds Machine::byte_cost(Region region, bool write) {
  switch (region) {
    case Region::ram:
      return cost::ram_byte;
    case Region::video:
      return write ? cost::video_write_byte : cost::video_read_byte;
    case Region::rom:
      return cost::rom_byte;
    case Region::open_bus:
      return cost::open_bus_byte;
  }
  return cost::open_bus_byte;
}

std::uint8_t Machine::load_byte(std::uint32_t linear) {
  linear &= 0xFFFFF;
  switch (region_of(linear)) {
    case Region::ram:
    case Region::rom:
      return memory_[linear];
    case Region::video:
      return vga_.read_memory(linear);
    case Region::open_bus:
      return 0xFF;
  }
  return 0xFF;
}

void Machine::store_byte(std::uint32_t linear, std::uint8_t value) {
  linear &= 0xFFFFF;
  switch (region_of(linear)) {
    case Region::ram:
      memory_[linear] = value;
      return;
    case Region::video:
      vga_.write_memory(linear, value);
      return;
    case Region::rom:
    case Region::open_bus:
      return;
  }
}

std::uint8_t Machine::read_byte(std::uint32_t linear) {
  catch_up();
  const std::uint8_t value = load_byte(linear);
  const bool waiting = tick_count_polled(linear);
  spend(byte_cost(linear, false));
  if (waiting) advance_to(std::max(now_, scheduler_.next_interrupt()));
  return value;
}

std::uint8_t Machine::read8(hw::FarPtr address) {
  return read_byte(address.linear());
}

bool Machine::tick_count_polled(std::uint32_t linear) {
  if (linear != tick_count_address) return false;
  const bool again = tick_count_read_since_tick_;
  tick_count_read_since_tick_ = true;
  return again;
}

void Machine::write8(hw::FarPtr address, std::uint8_t value) {
  const std::uint32_t linear = address.linear();
  const Nanoseconds end = now_ + byte_cost(linear, true);
  if (end < scheduler_.next_due()) {
    store_byte(linear, value);
    now_ = end;
    return;
  }
  write8_general(linear, value);
}

void Machine::write8_general(std::uint32_t linear, std::uint8_t value) {
  catch_up();
  store_byte(linear, value);
  spend(byte_cost(linear, true));
}

std::uint16_t Machine::read16(hw::FarPtr address) {
  catch_up();
  const std::uint32_t linear = address.linear();
  const std::uint32_t next = address.plus(1).linear();
  const auto value = static_cast<std::uint16_t>(load_byte(linear) | (load_byte(next) << 8));
  const bool waiting = tick_count_polled(linear);
  spend(byte_cost(linear, false) + byte_cost(next, false));
  if (waiting) advance_to(std::max(now_, scheduler_.next_interrupt()));
  return value;
}

void Machine::write16(hw::FarPtr address, std::uint16_t value) {
  catch_up();
  const std::uint32_t linear = address.linear();
  const std::uint32_t next = address.plus(1).linear();
  store_byte(linear, static_cast<std::uint8_t>(value));
  store_byte(next, static_cast<std::uint8_t>(value >> 8));
  spend(byte_cost(linear, true) + byte_cost(next, true));
}

namespace {

// Bytes copied in address order, as rep movsb copies them: when the destination starts inside
// the source, each byte read is one written just before.
void copy_forward(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  const std::less<const std::uint8_t*> before;
  if (before(from, to) && before(to, from + n)) {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  } else {
    std::memmove(to, from, n);
  }
}

}  // namespace

Machine::Run Machine::run_at(hw::FarPtr start, std::size_t done, std::size_t size) {
  const hw::FarPtr at = start.plus(static_cast<std::uint16_t>(done));
  const std::uint32_t linear = at.linear();
  return {linear,
          std::min<std::size_t>({size - done, 0x10000U - at.offset, region_end(linear) - linear})};
}

void Machine::read_block(hw::FarPtr source, std::span<std::uint8_t> destination) {
  for (std::size_t done = 0; done < destination.size();) {
    const Run run = run_at(source, done, destination.size());
    read_run(run.linear, destination.subspan(done, run.length));
    done += run.length;
  }
}

void Machine::write_block(hw::FarPtr destination, std::span<const std::uint8_t> source) {
  for (std::size_t done = 0; done < source.size();) {
    const Run run = run_at(destination, done, source.size());
    write_run(run.linear, source.subspan(done, run.length));
    done += run.length;
  }
}

void Machine::read_run(std::uint32_t linear, std::span<std::uint8_t> destination) {
  const Region region = region_of(linear);
  const std::size_t n = destination.size();
  if (region == Region::ram && linear <= tick_count_address && tick_count_address - linear < n) {
    // The tick count's low byte may be a poll: it goes as the single read it is.
    const std::size_t before = tick_count_address - linear;
    read_run(linear, destination.first(before));
    destination[before] = read_byte(tick_count_address);
    read_run(tick_count_address + 1, destination.subspan(before + 1));
    return;
  }
  const Nanoseconds each = byte_cost(region, false);
  run_elements(n, each, [&](std::size_t first, std::size_t end) {
    const auto part = destination.subspan(first, end - first);
    const auto from = static_cast<std::uint32_t>(linear + first);
    switch (region) {
      case Region::ram:
      case Region::rom:
        copy_forward(part.data(), memory_.data() + from, part.size());
        return;
      case Region::video:
        vga_.read_block(from, part);
        return;
      case Region::open_bus:
        std::ranges::fill(part, std::uint8_t{0xFF});
        return;
    }
  });
}

void Machine::write_run(std::uint32_t linear, std::span<const std::uint8_t> source) {
  const Region region = region_of(linear);
  run_elements(source.size(), byte_cost(region, true), [&](std::size_t first, std::size_t end) {
    const auto part = source.subspan(first, end - first);
    const auto to = static_cast<std::uint32_t>(linear + first);
    switch (region) {
      case Region::ram:
        copy_forward(memory_.data() + to, part.data(), part.size());
        return;
      case Region::video:
        vga_.write_block(to, part);
        return;
      case Region::rom:
      case Region::open_bus:
        return;
    }
  });
}

// The bytes from the top down that stay in one region below the segment's wrap, and whose
// writes all end before the next event, are stored at once: one by one through write8 they
// would each take its fast path. The byte that meets an event goes through write8 itself.
void Machine::write_block_backward(hw::FarPtr destination, std::span<const std::uint8_t> source) {
  std::size_t k = source.size();
  while (k > 0) {
    const hw::FarPtr at = destination.plus(static_cast<std::uint16_t>(k - 1));
    const std::uint32_t linear = at.linear();
    const Nanoseconds each = byte_cost(linear, true);
    const Nanoseconds fit =
        now_ < scheduler_.next_due() ? (scheduler_.next_due() - now_ - 1) / each : 0;
    const std::size_t n = std::min<std::size_t>(
        {k, std::size_t{at.offset} + 1, linear - region_start(linear) + 1,
         static_cast<std::size_t>(std::min<Nanoseconds>(fit, source.size()))});
    if (n == 0) {
      write8(at, source[k - 1]);
      --k;
      continue;
    }
    for (std::size_t j = 0; j < n; ++j)
      store_byte(linear - static_cast<std::uint32_t>(j), source[k - 1 - j]);
    now_ += each * n;
    k -= n;
  }
}

// Each pixel whose unit of work and write both end before the next event is stored at once,
// as account and write8 would on their fast paths; one that meets an event goes through them.
void Machine::write_scattered(std::uint16_t segment, std::span<const std::uint16_t> offsets,
                              std::span<const std::uint8_t> values, hw::Work work) {
  const auto index = static_cast<std::size_t>(work);
  if (index >= cost::work.size()) return hw::Bus::write_scattered(segment, offsets, values, work);
  const Nanoseconds work_cost = cost::work[index];
  const std::size_t n = std::min(offsets.size(), values.size());
  for (std::size_t k = 0; k < n; ++k) {
    const hw::FarPtr at{segment, offsets[k]};
    const std::uint32_t linear = at.linear();
    const Nanoseconds end = now_ + work_cost + byte_cost(linear, true);
    if (end < scheduler_.next_due()) {
      store_byte(linear, values[k]);
      now_ = end;
      continue;
    }
    account(work, 1);
    write8(at, values[k]);
  }
}

// --- the DAC's transfer units

namespace {

constexpr Nanoseconds dac_entry_unit = 2 * cost::cli_or_sti + 4 * cost::port_io;
constexpr Nanoseconds dac_copy_unit = 2 * cost::cli_or_sti + 8 * cost::port_io;

}  // namespace

std::array<std::uint8_t, 3> Machine::read_dac_entry(std::uint8_t index) {
  if (!dac_unit_fits(dac_entry_unit)) return hw::Bus::read_dac_entry(index);
  std::array<std::uint8_t, 3> colour{};
  vga_.dac().out8(dac_read_index_port, index);
  vga_.dac().read_block(colour);
  now_ += dac_entry_unit;
  return colour;
}

void Machine::write_dac_entry(std::uint8_t index, const std::array<std::uint8_t, 3>& colour) {
  if (!dac_unit_fits(dac_entry_unit)) return hw::Bus::write_dac_entry(index, colour);
  vga_.dac().out8(dac_write_index_port, index);
  vga_.dac().write_block(colour);
  now_ += dac_entry_unit;
}

void Machine::copy_dac_entry(std::uint8_t from, std::uint8_t to) {
  if (!dac_unit_fits(dac_copy_unit)) return hw::Bus::copy_dac_entry(from, to);
  std::array<std::uint8_t, 3> colour{};
  vga_.dac().out8(dac_read_index_port, from);
  vga_.dac().read_block(colour);
  vga_.dac().out8(dac_write_index_port, to);
  vga_.dac().write_block(colour);
  now_ += dac_copy_unit;
}

// --- ports and the interrupt flag

// Palette cycling moves every colour through the DAC's ports, an access at a time: an access
// to them that ends before the next event goes straight to the DAC and on to the next one.
std::uint8_t Machine::in8(std::uint16_t port) {
  const Nanoseconds end = now_ + cost::port_io;
  if (Dac::is_port(port) && end < scheduler_.next_due()) {
    const std::uint8_t value = vga_.dac().in8(port);
    now_ = end;
    return value;
  }
  return in8_general(port);
}

std::uint8_t Machine::in8_general(std::uint16_t port) {
  catch_up();
  std::uint8_t value = 0xFF;
  bool waiting_for_retrace = false;
  if (port == input_status_port) {
    vga_.reset_attribute_flip_flop();
    const bool retrace = timing::in_retrace(now_);
    value = static_cast<std::uint8_t>((retrace ? 0x08 : 0) | (timing::in_blanking(now_) ? 1 : 0));
    waiting_for_retrace = !retrace;
  } else if (is_vga_port(port)) {
    value = vga_.in8(port);
  } else if (is_speaker_port(port)) {
    value = pit_.in8(port, now_);
  }
  spend(cost::port_io);
  if (waiting_for_retrace && !timing::in_retrace(now_)) {
    // The next poll would come round at the retrace's first nanosecond, or the interrupt that
    // falls due before it takes the CPU away first.
    Nanoseconds until = scheduler_.retrace_at();
    if (interrupts_deliverable()) until = std::min(until, scheduler_.next_interrupt());
    advance_to(std::max(now_, until));
  }
  return value;
}

void Machine::in_block(std::uint16_t port, std::span<std::uint8_t> bytes) {
  if (port != dac_data_port) {
    for (std::uint8_t& value : bytes) value = in8(port);
    return;
  }
  run_elements(bytes.size(), cost::port_io, [&](std::size_t first, std::size_t end) {
    vga_.dac().read_block(bytes.subspan(first, end - first));
  });
}

void Machine::out8(std::uint16_t port, std::uint8_t value) {
  const Nanoseconds end = now_ + cost::port_io;
  if (Dac::is_port(port) && end < scheduler_.next_due()) {
    vga_.dac().out8(port, value);
    now_ = end;
    return;
  }
  out8_general(port, value);
}

void Machine::out8_general(std::uint16_t port, std::uint8_t value) {
  catch_up();
  if (is_vga_port(port)) {
    vga_.out8(port, value);
  } else if (is_speaker_port(port)) {
    speaker_write(port, value);
  }
  spend(cost::port_io);
}

void Machine::out_block(std::uint16_t port, std::span<const std::uint8_t> bytes) {
  if (port != dac_data_port) {
    for (const std::uint8_t value : bytes) out8(port, value);
    return;
  }
  run_elements(bytes.size(), cost::port_io, [&](std::size_t first, std::size_t end) {
    vga_.dac().write_block(bytes.subspan(first, end - first));
  });
}

void Machine::cli() {
  catch_up();
  interrupt_flag_ = false;
  select_next_event();
  spend(cost::cli_or_sti);
}

void Machine::sti() {
  catch_up();
  interrupt_flag_ = true;
  select_next_event();
  spend(cost::cli_or_sti);
}

void Machine::account(hw::Work kind, std::uint32_t count) {
  const auto index = static_cast<std::size_t>(kind);
  if (index >= cost::work.size()) return;
  const Nanoseconds each = cost::work[index];
  // Work that ends before the next event (the most of it) moves the clock and nothing else.
  const Nanoseconds end = now_ + each * count;
  if (end < scheduler_.next_due()) {
    now_ = end;
    return;
  }
  account_general(each, count);
}

void Machine::account_general(Nanoseconds each, std::uint32_t count) {
  run_elements(count, each, [](std::size_t, std::size_t) {});
}

// --- software interrupts and routines

void Machine::interrupt(std::uint8_t number, hw::Registers& registers) {
  catch_up();
  spend(cost::int_dispatch);
  switch (number) {
    case 0x10:
      video_service(registers);
      break;
    case 0x16:
      keyboard_service(registers);
      break;
    case 0x21:
      dos_service(registers);
      break;
    default:
      spend(cost::other_service);
      break;
  }
}

hw::FarPtr Machine::address_of(hw::InterruptRoutine& routine) {
  auto found = std::ranges::find(routines_, &routine);
  if (found == routines_.end()) {
    if (routines_.size() >= 256) throw std::length_error("too many interrupt routines");
    routines_.push_back(&routine);
    routine_calls_.push_back(0);
    found = routines_.end() - 1;
  }
  const auto slot = static_cast<std::uint16_t>(found - routines_.begin());
  return {program_code_segment, static_cast<std::uint16_t>(routine_base + routine_stride * slot)};
}

void Machine::run_vector(std::uint8_t number) {
  // Only the program's own routines can run here; any other address (the BIOS's IRET, or
  // whatever a program left in the vector) returns at once.
  const hw::FarPtr target = vector(number);
  if (target.segment != program_code_segment || target.offset < routine_base ||
      (target.offset - routine_base) % routine_stride != 0) {
    return;
  }
  const std::size_t slot = (target.offset - routine_base) / routine_stride;
  if (slot >= routines_.size()) return;
  ++routine_calls_[slot];
  routines_[slot]->run();
}

void Machine::report(const hw::TraceEvent& event) {
  emit(event);
}

void Machine::emit(const hw::TraceEvent& event) {
  if (observer_ != nullptr) observer_->on_event(now_, event);
}

// --- the speaker

void Machine::speaker_write(std::uint16_t port, std::uint8_t value) {
  // What the counter did by itself up to this moment comes first; then what the write does at
  // once (the data bit, a gate that holds OUT high, a control word's start level).
  const PitSpeaker::Clock clock = PitSpeaker::clocks_at(now_);
  report_speaker_until(clock);
  pit_.out8(port, value, now_);
  const bool high = pit_.cone(clock);
  if (high != cone_high_) {
    cone_high_ = high;
    if (observer_ != nullptr && observer_->hears_speaker()) {
      observer_->on_speaker({now_, 0, high});
    }
  }
  speaker_changed();
}

void Machine::flush_speaker() {
  report_speaker_until(PitSpeaker::clocks_at(now_));
}

void Machine::report_speaker_until(PitSpeaker::Clock clock) {
  if (observer_ != nullptr && observer_->hears_speaker()) {
    for (auto next = pit_.next_cone_change(speaker_reported_); next && *next <= clock;
         next = pit_.next_cone_change(speaker_reported_)) {
      speaker_reported_ = *next;
      cone_high_ = pit_.cone(*next);
      observer_->on_speaker(PitSpeaker::edge_at(*next, cone_high_));
    }
  }
  if (clock > speaker_reported_) {
    speaker_reported_ = clock;
    cone_high_ = pit_.cone(clock);
  }
}

void Machine::speaker_changed() {
  const SpeakerState state = pit_.state();
  const bool was_sounding = last_speaker_.sounding;
  const bool pitch_changed = state.sounding && state.divisor != last_speaker_.divisor;
  last_speaker_ = state;
  if (state.sounding == was_sounding && !pitch_changed) return;
  if (!state.sounding) {
    emit(hw::TraceEvent("speaker").add("on", false));
    return;
  }
  const double hz = static_cast<double>(timing::pit_hz) / static_cast<double>(state.divisor);
  emit(hw::TraceEvent("speaker").add("on", true).add("hz", hz));
}

}  // namespace pc
