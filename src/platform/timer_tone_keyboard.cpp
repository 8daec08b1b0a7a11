#include "platform/timer_tone_keyboard.h"

#include <exception>

namespace platform {
namespace {

constexpr hw::FarPtr tick_count_low{0x0040, 0x006C};
constexpr hw::FarPtr tick_count_high{0x0040, 0x006E};
constexpr std::uint16_t pit_counter2 = 0x42;
constexpr std::uint16_t pit_control = 0x43;
constexpr std::uint16_t speaker_port = 0x61;
constexpr std::uint8_t counter2_square_wave = 0xB6;  // counter 2, low then high, mode 3, binary
constexpr std::uint8_t speaker_bits = 0x03;          // gate counter 2, speaker data on
constexpr std::uint32_t pit_input_hz = 1'193'180;

}  // namespace

std::uint32_t read_tick_count(hw::Bus& bus) {
  bus.cli();
  const std::uint16_t low = bus.read16(tick_count_low);
  const std::uint16_t high = bus.read16(tick_count_high);
  bus.sti();
  return (std::uint32_t{high} << 16) | low;
}

void delay_hundredths(hw::Bus& bus, std::uint16_t n) {
  std::uint32_t last = read_tick_count(bus);
  for (std::uint16_t changes = delay_ticks(n); changes > 0; --changes) {
    std::uint32_t now = read_tick_count(bus);
    while (now == last) now = read_tick_count(bus);
    last = now;
  }
}

hw::FarPtr get_interrupt_vector(hw::Bus& bus, std::uint8_t number) {
  hw::Registers r;
  r.set_ax(0x35, number);
  bus.interrupt(0x21, r);
  return {r.es, r.bx};
}

void set_interrupt_vector(hw::Bus& bus, std::uint8_t number, hw::FarPtr handler) {
  hw::Registers r;
  r.set_ax(0x25, number);
  r.ds = handler.segment;
  r.dx = handler.offset;
  bus.interrupt(0x21, r);
}

void set_tone_frequency(hw::Bus& bus, std::uint16_t f) {
  // f below 19 would need a divisor beyond 16 bits; f = 0 would divide by zero. Both keep the
  // lowest tone the counter makes (divisor 0 counts 65,536).
  const std::uint32_t divisor = f == 0 ? 0 : pit_input_hz / f;
  const auto counter = static_cast<std::uint16_t>(divisor > 0xFFFF ? 0 : divisor);
  bus.out8(pit_control, counter2_square_wave);
  bus.out8(pit_counter2, static_cast<std::uint8_t>(counter));
  bus.out8(pit_counter2, static_cast<std::uint8_t>(counter >> 8));
}

void tone_on(hw::Bus& bus) {
  const std::uint8_t value = bus.in8(speaker_port);
  bus.out8(speaker_port, static_cast<std::uint8_t>(value | speaker_bits));
}

void tone_off(hw::Bus& bus) {
  const std::uint8_t value = bus.in8(speaker_port);
  bus.out8(speaker_port, static_cast<std::uint8_t>(value & ~speaker_bits));
}

bool key_waiting(hw::Bus& bus) {
  hw::Registers r;
  r.set_ax(0x01, 0x00);
  bus.interrupt(0x16, r);
  return !r.zero;
}

void consume_key(hw::Bus& bus) {
  hw::Registers r;
  r.set_ax(0x00, 0x00);
  bus.interrupt(0x16, r);
}

void end_program(hw::Bus& bus) {
  hw::Registers r;
  r.ax = 0x4C00;
  bus.interrupt(0x21, r);
  // A bus whose DOS returned from the terminate call: there is nowhere to go back to.
  std::terminate();
}

}  // namespace platform
