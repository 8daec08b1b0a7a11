#pragma once
// The player's display services, written over the bus the way they are written for DOS: BIOS
// calls for the mode and the ROM fonts, port sequences for the DAC, retrace, blanking and the
// font plane.

#include <cstdint>
#include <span>

#include "hw/bus.h"

namespace platform {

inline constexpr std::uint8_t mode_graphics = 0x13;  // 320x200, 256 colours
inline constexpr std::uint8_t mode_text = 0x03;      // 80x25 colour text
inline constexpr std::size_t font_block_size = 8'192;

// INT 10h AH=00h.
void set_video_mode(hw::Bus& bus, std::uint8_t mode);

// `count` DAC entries from `first` on, as red, green, blue triples (3 x count bytes).
void set_dac_block(hw::Bus& bus, std::uint8_t first, std::uint16_t count,
                   std::span<const std::uint8_t> triples);
void read_dac_block(hw::Bus& bus, std::uint8_t first, std::uint16_t count,
                    std::span<std::uint8_t> triples);

// Returns as soon as the adapter is in vertical retrace, at once while one is under way.
void wait_retrace(hw::Bus& bus);

void screen_off(hw::Bus& bus);
void screen_on(hw::Bus& bus);

// Two (index, value) pairs to the sequencer, then three to the graphics controller.
void write_register_sequence(hw::Bus& bus, std::span<const std::uint8_t, 10> sequence);

// The text font block (the first 8,192 bytes of plane 2) to and from a buffer, each copy framed
// by the two register sequences of the image.
void font_plane_save(hw::Bus& bus, std::span<const std::uint8_t, 10> font_access,
                     std::span<const std::uint8_t, 10> text_access,
                     std::span<std::uint8_t, font_block_size> buffer);
void font_plane_load(hw::Bus& bus, std::span<const std::uint8_t, 10> font_access,
                     std::span<const std::uint8_t, 10> text_access,
                     std::span<const std::uint8_t, font_block_size> buffer);

// INT 10h AX=1130h: the address of a ROM font (selector 3: 8x8, 2: 8x14, 6: 8x16).
hw::FarPtr get_system_font(hw::Bus& bus, std::uint8_t selector);

}  // namespace platform
