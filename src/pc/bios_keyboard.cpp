// The BIOS keyboard: INT 09h puts each keystroke into the 16-word ring buffer at 0040:001Eh
// (head at 0040:001Ah, tail at 0040:001Ch; one slot stays free), INT 16h takes them out.

#include "pc/bios_data_area.h"
#include "pc/cost_table.h"
#include "pc/machine.h"

namespace pc {

std::size_t Machine::keys_buffered() const {
  // Bounded, so that pointers a program has spoiled cannot keep it going round.
  std::size_t count = 0;
  for (std::uint16_t slot = memory_word(bda::keyboard_head);
       slot != memory_word(bda::keyboard_tail) && count < 16; slot = next_buffer_slot(slot)) {
    ++count;
  }
  return count;
}

std::uint16_t Machine::next_buffer_slot(std::uint16_t slot) const {
  const auto next = static_cast<std::uint16_t>(slot + 2);
  return next >= memory_word(bda::keyboard_ring_end) ? memory_word(bda::keyboard_ring_start) : next;
}

bool Machine::buffer_keystroke(Keystroke key) {
  const std::uint16_t tail = memory_word(bda::keyboard_tail);
  const std::uint16_t next = next_buffer_slot(tail);
  // Full: the BIOS beeps and drops the key.
  if (next == memory_word(bda::keyboard_head)) return false;
  set_memory_word(bda::base + tail, static_cast<std::uint16_t>((key.scan << 8) | key.ascii));
  set_memory_word(bda::keyboard_tail, next);
  return true;
}

void Machine::keyboard_interrupt(Keystroke key) {
  in_interrupt_ = true;
  refresh_next_event();
  const bool kept = buffer_keystroke(key);
  emit(hw::TraceEvent("key_press")
           .add("scan", key.scan)
           .add("ascii", key.ascii)
           .add("buffered", kept ? 1 : 0));
  spend(cost::keyboard_interrupt);
  in_interrupt_ = false;
  refresh_next_event();
}

void Machine::keyboard_service(hw::Registers& r) {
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
    refresh_next_event();
    while (memory_word(bda::keyboard_head) == memory_word(bda::keyboard_tail)) {
      if (!scheduler_.keys_pending()) {
        interrupt_flag_ = flag;
        refresh_next_event();
        throw MachineStopped("the program waits for a key and none is to come");
      }
      advance_to(std::max(now_, scheduler_.next_interrupt()));
    }
    interrupt_flag_ = flag;
    refresh_next_event();
  }
  const std::uint16_t head = memory_word(bda::keyboard_head);
  const bool waiting = head != memory_word(bda::keyboard_tail);
  r.zero = !waiting;
  if (waiting) {
    r.ax = memory_word(bda::base + head);
    if (take) {
      set_memory_word(bda::keyboard_head, next_buffer_slot(head));
      emit(hw::TraceEvent("key").add("scan", r.ah()).add("ascii", r.al()));
    }
  }
  spend(take ? cost::key_read : cost::key_check);
}

}  // namespace pc
