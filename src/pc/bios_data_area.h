#pragma once
// The BIOS data area at 0040:0000h, as linear addresses: the fields the emulated BIOS keeps and
// that more than one of its services, or the machine, read or write.

#include <cstdint>

namespace pc::bda {

inline constexpr std::uint32_t base = 0x400;
// The keyboard ring: head and tail are offsets from `base`; so are the ring's own bounds.
inline constexpr std::uint32_t keyboard_head = base + 0x1A;
inline constexpr std::uint32_t keyboard_tail = base + 0x1C;
inline constexpr std::uint32_t keyboard_ring_start = base + 0x80;
inline constexpr std::uint32_t keyboard_ring_end = base + 0x82;
// The 32-bit tick count and the flag its midnight sets.
inline constexpr std::uint32_t tick_count = base + 0x6C;
inline constexpr std::uint32_t midnight_flag = base + 0x70;
// The cursor of page 0: column, then row.
inline constexpr std::uint32_t cursor_column = base + 0x50;
inline constexpr std::uint32_t cursor_row = base + 0x51;
// The screen's rows - 1 and the character height, as a mode set leaves them.
inline constexpr std::uint32_t rows_minus_one = base + 0x84;
inline constexpr std::uint32_t character_height = base + 0x85;

}  // namespace pc::bda
