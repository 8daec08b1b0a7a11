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
// Mode sets: the CRTC, sequencer, graphics and attribute registers (about 70 port writes) and
// the palette (769 DAC writes for 13h's 256 entries, 193 for the text mode's 64), for the text
// mode the 4,096 font bytes written into plane 2, then the clear, one word write at a time
// (32,768 words clearing the four planes for 13h, 16,384 words of the text page). In all,
// 70 + 769 port writes and 65,536 byte writes for 13h; 70 + 193 and 32,768 + 4,096 for 03h.
inline constexpr std::uint32_t mode_set_register_writes = 70;
inline constexpr std::uint32_t mode_set_palette_writes_graphics = 769;
inline constexpr std::uint32_t mode_set_palette_writes_text = 193;
inline constexpr std::uint32_t mode_set_font_bytes_text = 4'096;
inline constexpr Nanoseconds mode_set_clear_word = 2 * video_write_byte;
inline constexpr Nanoseconds font_information = 3'000;
inline constexpr Nanoseconds key_check = 2'000;
inline constexpr Nanoseconds key_read = 3'000;
inline constexpr Nanoseconds dos_vector_call = 12'000;
inline constexpr Nanoseconds other_service = 2'000;

// Hardware interrupts: the BIOS timer handler (count, midnight test, EOI, INT 1Ch dispatch) and
// the keyboard handler (scan code read, translation, buffer insert, EOI).
inline constexpr Nanoseconds timer_interrupt = 5'000;
inline constexpr Nanoseconds keyboard_interrupt = 20'000;

// The program's own CPU work, per unit of each hw::Work kind. One clock of the 486DX2-66 is
// 15.15 ns; the counts are the 486's cycle counts of the loops the player runs.
inline constexpr std::array<Nanoseconds, static_cast<std::size_t>(hw::Work::count_)> work{
    25,   // byte_move: rep movsw in conventional memory, about 40 MB/s
    90,   // byte_loop: about six clocks at 66 MHz
    300,  // script_byte: the read (inc, load, call and return) and the compare chain, 20 clocks
    136,  // lookup_store: load, table look-up, store, two increments, dec and jnz: 9 clocks
    167,  // band_pixel: mov al,[si]; inc si; test al,al; jz; inc di; dec cx; jnz: 11 clocks
    590,  // protected_test: call, widen, eight cmp/je pairs, store, ret and the jump: 39 clocks
};

}  // namespace pc::cost
