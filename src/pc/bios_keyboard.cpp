// The BIOS keyboard: INT 09h puts each keystroke into the 16-word ring buffer at 0040:001Eh
// (head at 0040:001Ah, tail at 0040:001Ch; one slot stays free), INT 16h takes them out.

#include "pc/cost_table.h"
#include "pc/machine.h"

namespace pc {
namespace {

constexpr std::uint32_t bda = 0x400;
constexpr std::uint32_t head_at = bda + 0x1A;
constexpr std::uint32_t tail_at = bda + 0x1C;

}  // namespace

std::size_t Machine::keys_buffered() const {
  const auto word = [this](std::uint32_t at) { return memory_[at] | (memory_[at + 1] << 8); };
  const int start = word(bda + 0x80);
  const int end = word(bda + 0x82);
  const int span = end > start ? end - start : 32;
  const int used = (word(tail_at) - word(head_at) + span) % span;
  return static_cast<std::size_t>(used / 2);
}

bool Machine::buffer_keystroke(Keystroke key) {
  const auto word = [this](std::uint32_t at) {
    return static_cast<std::uint16_t>(memory_[at] | (memory_[at + 1] << 8));
  };
  const std::uint16_t start = word(bda + 0x80);
  const std::uint16_t end = word(bda + 0x82);
  const std::uint16_t tail = word(tail_at);
  std::uint16_t next = static_cast<std::uint16_t>(tail + 2);
  if (next >= end) next = start;
  if (next == word(head_at)) return false;  // full: the BIOS beeps and drops the key
  memory_[bda + tail] = key.ascii;
  memory_[bda + tail + 1] = key.scan;
  memory_[tail_at] = static_cast<std::uint8_t>(next);
  memory_[tail_at + 1] = static_cast<std::uint8_t>(next >> 8);
  return true;
}

void Machine::keyboard_interrupt(Keystroke key) {
  in_interrupt_ = true;
  const bool kept = buffer_keystroke(key);
  emit(hw::TraceEvent("key_press")
           .add("scan", key.scan)
           .add("ascii", key.ascii)
           .add("buffered", kept ? 1 : 0));
  spend(cost::keyboard_interrupt);
  in_interrupt_ = false;
}

void Machine::keyboard_service(hw::Registers& r) {
  const auto word = [this](std::uint32_t at) {
    return static_cast<std::uint16_t>(memory_[at] | (memory_[at + 1] << 8));
  };
  const std::uint8_t function = r.ah();
  if (function != 0x00 && function != 0x01 && function != 0x10 && function != 0x11) {
    spend(cost::other_service);
    return;
  }
  const bool take = function == 0x00 || function == 0x10;
  if (take) {
    // The BIOS waits with interrupts enabled until a keystroke arrives.
    const bool flag = interrupt_flag_;
    interrupt_flag_ = true;
    while (word(head_at) == word(tail_at)) {
      if (scheduled_keys_.empty()) {
        throw MachineStopped("the program waits for a key and none is to come");
      }
      advance_to(std::max(now_, next_interrupt_due()));
    }
    interrupt_flag_ = flag;
  }
  const std::uint16_t head = word(head_at);
  const bool waiting = head != word(tail_at);
  r.zero = !waiting;
  if (waiting) {
    r.ax = word(bda + head);
    if (take) {
      std::uint16_t next = static_cast<std::uint16_t>(head + 2);
      if (next >= word(bda + 0x82)) next = word(bda + 0x80);
      memory_[head_at] = static_cast<std::uint8_t>(next);
      memory_[head_at + 1] = static_cast<std::uint8_t>(next >> 8);
      emit(hw::TraceEvent("key").add("scan", r.ah()).add("ascii", r.al()));
    }
  }
  spend(take ? cost::key_read : cost::key_check);
}

}  // namespace pc
