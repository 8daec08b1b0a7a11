#pragma once
// The VGA's I/O ports and its video memory, as the player addresses them.

#include <cstdint>

#include "hw/bus.h"

namespace platform {

inline constexpr std::uint16_t sequencer_index = 0x3C4;
inline constexpr std::uint16_t sequencer_data = 0x3C5;
// The DAC's ports are the bus's own, which its transfer units use.
inline constexpr std::uint16_t dac_read_index = hw::Bus::dac_read_index_port;
inline constexpr std::uint16_t dac_write_index = hw::Bus::dac_write_index_port;
// red, green, blue; the index steps after blue
inline constexpr std::uint16_t dac_data = hw::Bus::dac_data_port;
inline constexpr std::uint16_t graphics_index = 0x3CE;
inline constexpr std::uint16_t graphics_data = 0x3CF;
inline constexpr std::uint16_t input_status = 0x3DA;

// Mode 13h's screen, 320 x 200 bytes row by row; in the font-plane access sequence, plane 2.
inline constexpr std::uint16_t video_segment = 0xA000;
inline constexpr hw::FarPtr video_memory{video_segment, 0x0000};

}  // namespace platform
