#include "platform/vga_display.h"

#include <algorithm>

#include "platform/vga_hardware.h"

namespace platform {
namespace {

constexpr std::uint8_t vertical_retrace = 0x08;
constexpr std::uint8_t clocking_mode = 0x01;
constexpr std::uint8_t screen_disable = 0x20;

}  // namespace

void set_video_mode(hw::Bus& bus, std::uint8_t mode) {
  hw::Registers r;
  r.set_ax(0x00, mode);
  bus.interrupt(0x10, r);
}

void set_dac_block(hw::Bus& bus, std::uint8_t first, std::uint16_t count,
                   std::span<const std::uint8_t> triples) {
  bus.out8(dac_write_index, first);
  // rep outsb: the components in one string output, never more than the triples hold.
  const std::size_t n = std::min(std::size_t{count} * 3, triples.size());
  bus.out_block(dac_data, triples.first(n));
}

void read_dac_block(hw::Bus& bus, std::uint8_t first, std::uint16_t count,
                    std::span<std::uint8_t> triples) {
  bus.out8(dac_read_index, first);
  const std::size_t n = std::min(std::size_t{count} * 3, triples.size());
  bus.in_block(dac_data, triples.first(n));
}

void wait_retrace(hw::Bus& bus) {
  while ((bus.in8(input_status) & vertical_retrace) == 0) {
  }
}

void screen_off(hw::Bus& bus) {
  bus.out8(sequencer_index, clocking_mode);
  const std::uint8_t value = bus.in8(sequencer_data);
  bus.out8(sequencer_data, static_cast<std::uint8_t>(value | screen_disable));
}

void screen_on(hw::Bus& bus) {
  bus.out8(sequencer_index, clocking_mode);
  const std::uint8_t value = bus.in8(sequencer_data);
  bus.out8(sequencer_data, static_cast<std::uint8_t>(value & ~screen_disable));
}

void write_register_sequence(hw::Bus& bus, std::span<const std::uint8_t, 10> sequence) {
  for (std::size_t pair = 0; pair < 5; ++pair) {
    const bool sequencer = pair < 2;
    bus.out8(sequencer ? sequencer_index : graphics_index, sequence[2 * pair]);
    bus.out8(sequencer ? sequencer_data : graphics_data, sequence[2 * pair + 1]);
  }
}

void font_plane_save(hw::Bus& bus, std::span<const std::uint8_t, 10> font_access,
                     std::span<const std::uint8_t, 10> text_access,
                     std::span<std::uint8_t, font_block_size> buffer) {
  write_register_sequence(bus, font_access);
  bus.read_block(video_memory, buffer);
  write_register_sequence(bus, text_access);
}

void font_plane_load(hw::Bus& bus, std::span<const std::uint8_t, 10> font_access,
                     std::span<const std::uint8_t, 10> text_access,
                     std::span<const std::uint8_t, font_block_size> buffer) {
  write_register_sequence(bus, font_access);
  bus.write_block(video_memory, buffer);
  write_register_sequence(bus, text_access);
}

hw::FarPtr get_system_font(hw::Bus& bus, std::uint8_t selector) {
  hw::Registers r;
  r.ax = 0x1130;
  r.bx = static_cast<std::uint16_t>(selector << 8);
  bus.interrupt(0x10, r);
  return {r.es, r.bp};
}

}  // namespace platform
