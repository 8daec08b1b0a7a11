// INT 08h, the BIOS timer tick: the 32-bit count at 0040:006Ch goes up by one (at 1,573,040
// ticks, 24 hours, it restarts at 0 and 0040:0070h records the midnight), then INT 1Ch runs.

#include "pc/bios_data_area.h"
#include "pc/cost_table.h"
#include "pc/machine.h"

namespace pc {
namespace {

constexpr std::uint32_t ticks_per_day = 0x1800B0;

}  // namespace

void Machine::timer_tick() {
  in_interrupt_ = true;
  scheduler_.take_tick();
  refresh_next_event();
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i < 4; ++i)
    count |= std::uint32_t{memory_[bda::tick_count + i]} << (8 * i);
  if (++count >= ticks_per_day) {
    count = 0;
    memory_[bda::midnight_flag] = 1;
  }
  for (std::uint32_t i = 0; i < 4; ++i)
    memory_[bda::tick_count + i] = static_cast<std::uint8_t>(count >> (8 * i));
  tick_count_read_since_tick_ = false;
  spend(cost::timer_interrupt);
  // The routine runs with interrupts disabled, to completion.
  const bool flag = interrupt_flag_;
  interrupt_flag_ = false;
  run_vector(0x1C);
  interrupt_flag_ = flag;
  in_interrupt_ = false;
  refresh_next_event();
}

}  // namespace pc
