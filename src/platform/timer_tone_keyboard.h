#pragma once
// The player's timer, speaker, keyboard and DOS services, written over the bus the way they are
// written for DOS: the BIOS tick count, the 8254's counter 2 and the port-61h gate, INT 16h and
// INT 21h.

#include <cstdint>

#include "hw/bus.h"

namespace platform {

inline constexpr std::uint8_t tick_vector = 0x1C;

// The 32-bit BIOS tick count at 0040:006Ch, read with interrupts disabled.
std::uint32_t read_tick_count(hw::Bus& bus);

// Waits for floor(min(n + 6, 65535) x 182 / 1000) changes of the tick count.
void delay_hundredths(hw::Bus& bus, std::uint16_t n);
// The number of tick changes that delay_hundredths(n) waits for.
constexpr std::uint16_t delay_ticks(std::uint16_t n) {
  const std::uint32_t capped = n + 6u > 65535u ? 65535u : n + 6u;
  return static_cast<std::uint16_t>(capped * 182u / 1000u);
}

// INT 21h AH=35h and AH=25h.
hw::FarPtr get_interrupt_vector(hw::Bus& bus, std::uint8_t number);
void set_interrupt_vector(hw::Bus& bus, std::uint8_t number, hw::FarPtr handler);

// Counter 2 as a square wave of about f Hz (divisor floor(1193180 / f)); gate unchanged.
void set_tone_frequency(hw::Bus& bus, std::uint16_t f);
void tone_on(hw::Bus& bus);
void tone_off(hw::Bus& bus);

// INT 16h AH=01h and AH=00h.
bool key_waiting(hw::Bus& bus);
void consume_key(hw::Bus& bus);

// INT 21h AX=4C00h: the process ends with exit code 0.
[[noreturn]] void end_program(hw::Bus& bus);

}  // namespace platform
