#pragma once
// The VGA DAC: 256 entries of red, green and blue, six bits each, kept as the chip keeps them
// and widened only at output. Ports:
//   3C7h write: read index (the next three reads of 3C9h give that entry); read: DAC state
//               (0 after a write index was set, 3 after a read index)
//   3C8h write: write index; read: the write index
//   3C9h       data: components in the order red, green, blue; the index steps on by one after
//               blue, modulo 256. A written triple is held and stored after its blue component;
//               a written byte keeps its low six bits.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pc {

struct Rgb6 {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend constexpr bool operator==(Rgb6, Rgb6) = default;
};

class Dac {
 public:
  static constexpr std::uint16_t read_index_port = 0x3C7;
  static constexpr std::uint16_t write_index_port = 0x3C8;
  static constexpr std::uint16_t data_port = 0x3C9;
  static constexpr bool is_port(std::uint16_t port) {
    return static_cast<std::uint16_t>(port - read_index_port) < 3;
  }

  // Inline: palette cycling moves every colour through these, a port access at a time.
  std::uint8_t in8(std::uint16_t port) {
    if (port == data_port) return read_data();
    if (port == read_index_port) return state_;
    if (port == write_index_port) return write_index();
    return 0xFF;
  }
  void out8(std::uint16_t port, std::uint8_t value) {
    if (port == data_port) {
      write_data(value);
    } else if (port == read_index_port) {
      read_index_ = value;
      read_component_ = 0;
      state_ = state_reading;
    } else if (port == write_index_port) {
      write_base_ = static_cast<std::uint8_t>(value - stored_);
      write_component_ = 0;
      state_ = state_writing;
    }
  }
  // rep outsb / rep insb on the data port: as many writes or reads of 3C9h, in order.
  void write_block(std::span<const std::uint8_t> components);
  void read_block(std::span<std::uint8_t> components);

  // How many times an entry has been stored: a count that stays put while the DAC does.
  std::uint64_t changes() const { return stored_ + set_entries_; }

  Rgb6 entry(std::uint8_t index) const {
    const std::size_t at = 3 * std::size_t{index};
    return {components_[at], components_[at + 1], components_[at + 2]};
  }
  void set_entry(std::uint8_t index, Rgb6 colour);

  // A 6-bit component v shown as 8 bits: (v << 2) | (v >> 4).
  static constexpr std::uint8_t widen(std::uint8_t v) {
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
  }

 private:
  static constexpr std::uint8_t state_writing = 0;
  static constexpr std::uint8_t state_reading = 3;

  std::uint8_t read_data() {
    const std::uint8_t component = components_[3 * std::size_t{read_index_} + read_component_];
    if (++read_component_ == 3) {
      read_component_ = 0;
      ++read_index_;  // uint8_t: wraps from 255 to 0 as the chip's 8-bit counter does
    }
    return component;
  }
  void write_data(std::uint8_t value) {
    pending_[write_component_] = static_cast<std::uint8_t>(value & 0x3F);
    if (++write_component_ == 3) {
      // The chip latches red and green and only updates the entry with blue.
      write_component_ = 0;
      store_pending();
    }
  }
  // The write index is kept as the entries stored since it was set, so that one count serves
  // both: the next entry to store and the changes made.
  std::uint8_t write_index() const { return static_cast<std::uint8_t>(write_base_ + stored_); }
  void store_pending() {
    const std::size_t at = 3 * std::size_t{write_index()};
    ++stored_;
    components_[at] = pending_[0];
    components_[at + 1] = pending_[1];
    components_[at + 2] = pending_[2];
  }

  // Entry i's red, green and blue at 3 i, 3 i + 1 and 3 i + 2.
  std::array<std::uint8_t, 3 * 256> components_{};
  std::uint8_t read_index_ = 0;
  std::uint64_t stored_ = 0;     // entries stored through the data port
  std::uint8_t write_base_ = 0;  // the write index less stored_, modulo 256
  std::uint8_t read_component_ = 0;
  std::uint8_t write_component_ = 0;
  std::array<std::uint8_t, 3> pending_{};
  std::uint8_t state_ = 0;
  std::uint64_t set_entries_ = 0;  // entries set from outside (set_entry)
};

}  // namespace pc
