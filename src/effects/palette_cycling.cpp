// Palette cycling: up to sixteen ranges of DAC entries rotate their colours, each at its own
// rate, directly in the DAC. A colour is moved through the ports entry by entry, with interrupts
// off around each transfer unit only, so a timer tick can come between two copies but never
// between selecting a DAC index and moving its three components.

#include <algorithm>
#include <array>

#include "effects/transitions.h"
#include "platform/vga_display.h"
#include "platform/vga_hardware.h"

namespace effects {
namespace {

using platform::dac_data;
using platform::dac_read_index;
using platform::dac_write_index;

constexpr std::uint8_t mode_down = 1;
constexpr std::uint8_t mode_off = 2;

using Colour = std::array<std::uint8_t, 3>;

Colour read_entry(hw::Bus& bus, std::uint8_t index) {
  bus.cli();
  bus.out8(dac_read_index, index);
  Colour colour{};
  for (std::uint8_t& component : colour) component = bus.in8(dac_data);
  bus.sti();
  return colour;
}

void write_entry(hw::Bus& bus, std::uint8_t index, const Colour& colour) {
  bus.cli();
  bus.out8(dac_write_index, index);
  for (const std::uint8_t component : colour) bus.out8(dac_data, component);
  bus.sti();
}

// Entry `to` takes the colour of entry `from`, both selected and moved in one transfer unit.
void copy_entry(hw::Bus& bus, std::uint8_t from, std::uint8_t to) {
  bus.cli();
  bus.out8(dac_read_index, from);
  Colour colour{};
  for (std::uint8_t& component : colour) component = bus.in8(dac_data);
  bus.out8(dac_write_index, to);
  for (const std::uint8_t component : colour) bus.out8(dac_data, component);
  bus.sti();
}

std::uint8_t next(std::uint8_t index) {
  return static_cast<std::uint8_t>(index + 1);
}
std::uint8_t previous(std::uint8_t index) {
  return static_cast<std::uint8_t>(index - 1);
}

// The colour held aside goes through rgb_temp, written and read outside the transfer units.
void hold_aside(const frame::IntroImage& image, const Colour& colour) {
  std::ranges::copy(colour, image.rgb_temp().begin());
}
Colour held_aside(const frame::IntroImage& image) {
  const auto temp = image.rgb_temp();
  return {temp[0], temp[1], temp[2]};
}

}  // namespace

void rotate_range_down(const frame::IntroImage& image, hw::Bus& bus, std::uint8_t r) {
  const frame::CycleRange range = image.cycle_range(r);
  const std::uint8_t first = range.first;
  const std::uint8_t last = range.last;
  hold_aside(image, read_entry(bus, first));
  // The loop body runs before its test: with first = last it goes once round the whole circle.
  std::uint8_t v = next(first);
  do {
    copy_entry(bus, v, previous(v));
    v = next(v);
  } while (v != next(last));
  write_entry(bus, last, held_aside(image));
}

void rotate_range_up(const frame::IntroImage& image, hw::Bus& bus, std::uint8_t r) {
  const frame::CycleRange range = image.cycle_range(r);
  const std::uint8_t first = range.first;
  const std::uint8_t last = range.last;
  hold_aside(image, read_entry(bus, last));
  std::uint8_t v = previous(last);
  do {
    copy_entry(bus, v, next(v));
    v = previous(v);
  } while (v != previous(first));
  write_entry(bus, first, held_aside(image));
}

void cycle_step(const frame::IntroImage& image, hw::Bus& bus) {
  platform::wait_retrace(bus);
  for (std::uint8_t r = 0; r < frame::cycle_range_count; ++r) {
    const frame::CycleRange range = image.cycle_range(r);
    if (range.mode == mode_off) continue;  // its counter keeps its value while it is off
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
