#pragma once
// What each thing the program does cost on the period PC: a 486DX2-66 with 16-bit ISA VGA
// (about 3.3 MB/s written to video memory, 2.2 MB/s read), ISA I/O at about 1 us an access and
// shadowed ROM. Every cost of the virtual clock stands here, in nanoseconds.

#include <array>
#include <cstddef>
#include <cstdint>

#include "hw/bus.h"
#include "pc/timing.h"

namespace pc::cost {

// Ports (an in or out instruction with its ISA cycle).
inline constexpr Nanoseconds port_io = 1'000;
inline constexpr Nanoseconds cli_or_sti = 30;

// Memory, a byte (a word access costs two).
inline constexpr Nanoseconds ram_byte = 25;
inline constexpr Nanoseconds rom_byte = 25;
inline constexpr Nanoseconds video_read_byte = 450;
inline constexpr Nanoseconds video_write_byte = 300;
inline constexpr Nanoseconds open_bus_byte = 300;  // an ISA cycle nobody answers

// Software interrupts: the INT and IRET themselves, then the service's own work.
inline constexpr Nanoseconds int_dispatch = 1'000;
// Mode set 13h: CRTC, sequencer, graphics and attribute registers (about 70 port writes), the
// 256-entry palette (769 DAC writes) and 32,768 word writes clearing the four planes.
inline constexpr Nanoseconds mode_set_graphics =
    70 * port_io + 769 * port_io + 65'536 * video_write_byte;
// Mode set 03h: the registers, 64 palette entries (193 DAC writes), 16,384 word writes clearing
// the text page and 4,096 font bytes written into plane 2.
inline constexpr Nanoseconds mode_set_text =
    70 * port_io + 193 * port_io + 32'768 * video_write_byte + 4'096 * video_write_byte;
inline constexpr Nanoseconds font_information = 3'000;
inline constexpr Nanoseconds key_check = 2'000;
inline constexpr Nanoseconds key_read = 3'000;
inline constexpr Nanoseconds dos_vector_call = 12'000;
inline constexpr Nanoseconds other_service = 2'000;

// Hardware interrupts: the BIOS timer handler (count, midnight test, EOI, INT 1Ch dispatch) and
// the keyboard handler (scan code read, translation, buffer insert, EOI).
inline constexpr Nanoseconds timer_interrupt = 5'000;
inline constexpr Nanoseconds keyboard_interrupt = 20'000;

// The program's own CPU work, per unit of each hw::Work kind.
inline constexpr std::array<Nanoseconds, static_cast<std::size_t>(hw::Work::count_)> work{
    25,  // byte_move: rep movsw in conventional memory, about 40 MB/s
    90,  // byte_loop: about six clocks at 66 MHz
};

}  // namespace pc::cost
