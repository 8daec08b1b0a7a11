// Palette cycling: up to sixteen ranges of DAC entries rotate their colours, each at its own
// rate, directly in the DAC. A colour is moved through the ports entry by entry, with interrupts
// off around each transfer unit only, so a timer tick can come between two copies but never
// between selecting a DAC index and moving its three components.

#include <algorithm>
#include <array>

#include "effects/transitions.h"
#include "platform/vga_display.h"

namespace effects {
namespace {

using Colour = std::array<std::uint8_t, 3>;

constexpr std::uint8_t mode_down = 1;
constexpr std::uint8_t mode_off = 2;

// The colour held aside goes through rgb_temp, written and read outside the transfer units.
void hold_aside(const image::IntroImage& image, const Colour& colour) {
  std::ranges::copy(colour, image.rgb_temp().begin());
}
Colour held_aside(const image::IntroImage& image) {
  const auto temp = image.rgb_temp();
  return {temp[0], temp[1], temp[2]};
}

// Index arithmetic is modulo 256.
std::uint8_t plus(std::uint8_t index, int step) {
  return static_cast<std::uint8_t>(index + step);
}

// Both directions: `step` is +1 toward lower indices (from first to last), -1 toward higher
// ones (from last to first). The colour of entry `from` is held aside; each entry v from
// `from` + step on gives its colour to entry v - step, up to and including `to`; the held colour
// goes into `to`. The loop body runs before its test: with from = to it goes once round the
// whole circle.
void rotate(const image::IntroImage& image, hw::Bus& bus, std::uint8_t from, std::uint8_t to,
            int step) {
  // Each entry moves in one DAC transfer unit of the bus (interrupts off around it); a copy
  // selects both entries and moves the colour in one unit.
  hold_aside(image, bus.read_dac_entry(from));
  std::uint8_t v = plus(from, step);
  do {
    bus.copy_dac_entry(v, plus(v, -step));
    v = plus(v, step);
  } while (v != plus(to, step));
  bus.write_dac_entry(to, held_aside(image));
}

}  // namespace

void rotate_range_down(const image::IntroImage& image, hw::Bus& bus, std::uint8_t r) {
  const image::CycleRange range = image.cycle_range(r);
  rotate(image, bus, range.first, range.last, +1);
}

void rotate_range_up(const image::IntroImage& image, hw::Bus& bus, std::uint8_t r) {
  const image::CycleRange range = image.cycle_range(r);
  rotate(image, bus, range.last, range.first, -1);
}

void cycle_step(const image::IntroImage& image, hw::Bus& bus) {
  platform::wait_retrace(bus);
  const auto modes = image.cycle_mode();
  for (std::uint8_t r = 0; r < image::cycle_range_count; ++r) {
    // Its counter keeps its value while it is off; the mode alone says so.
    if (modes[r] == mode_off) continue;
    const image::CycleRange range = image.cycle_range(r);
    // Counter and delay are signed bytes: a delay of 128..255 is negative, so due on every call.
    range.counter = static_cast<std::int8_t>(static_cast<std::uint8_t>(range.counter.get()) + 1);
    if (range.counter.get() < range.delay.get()) continue;
    range.counter = 0;
    if (range.mode == mode_down) {
      rotate_range_down(image, bus, r);
    } else {
      rotate_range_up(image, bus, r);
    }
  }
}

}  // namespace effects
