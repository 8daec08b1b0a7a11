#include "pc/dac.h"

namespace pc {
namespace {

constexpr std::uint16_t pel_read_index_port = 0x3C7;
constexpr std::uint16_t pel_write_index_port = 0x3C8;
constexpr std::uint16_t pel_data_port = 0x3C9;
constexpr std::uint8_t state_writing = 0;
constexpr std::uint8_t state_reading = 3;

constexpr std::uint8_t six_bits(std::uint8_t v) {
  return static_cast<std::uint8_t>(v & 0x3F);
}

}  // namespace

std::uint8_t Dac::in8(std::uint16_t port) {
  switch (port) {
    case pel_read_index_port:
      return state_;
    case pel_write_index_port:
      return write_index_;
    case pel_data_port: {
      const Rgb6 colour = entries_[read_index_];
      const std::uint8_t component = read_component_ == 0   ? colour.red
                                     : read_component_ == 1 ? colour.green
                                                            : colour.blue;
      if (++read_component_ == 3) {
        read_component_ = 0;
        ++read_index_;  // uint8_t: wraps from 255 to 0 as the chip's 8-bit counter does
      }
      return component;
    }
    default:
      return 0xFF;
  }
}

void Dac::out8(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case pel_read_index_port:
      read_index_ = value;
      read_component_ = 0;
      state_ = state_reading;
      return;
    case pel_write_index_port:
      write_index_ = value;
      write_component_ = 0;
      state_ = state_writing;
      return;
    case pel_data_port:
      pending_[write_component_] = six_bits(value);
      if (++write_component_ == 3) {
        // The chip latches red and green and only updates the entry with blue.
        write_component_ = 0;
        entries_[write_index_] = {pending_[0], pending_[1], pending_[2]};
        ++write_index_;
      }
      return;
    default:
      return;
  }
}

void Dac::write_block(std::span<const std::uint8_t> components) {
  for (const std::uint8_t value : components) {
    pending_[write_component_] = six_bits(value);
    if (++write_component_ == 3) {
      write_component_ = 0;
      entries_[write_index_++] = {pending_[0], pending_[1], pending_[2]};
    }
  }
}

void Dac::read_block(std::span<std::uint8_t> components) {
  for (std::uint8_t& value : components) {
    const Rgb6 colour = entries_[read_index_];
    value = read_component_ == 0 ? colour.red : read_component_ == 1 ? colour.green : colour.blue;
    if (++read_component_ == 3) {
      read_component_ = 0;
      ++read_index_;
    }
  }
}

void Dac::set_entry(std::uint8_t index, Rgb6 colour) {
  entries_[index] = {six_bits(colour.red), six_bits(colour.green), six_bits(colour.blue)};
}

}  // namespace pc
