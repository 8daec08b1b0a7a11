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
#include <cstdint>
#include <span>

namespace pc {

struct Rgb6 {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend constexpr bool operator==(Rgb6, Rgb6) = default;
};

class Dac {
 public:
  std::uint8_t in8(std::uint16_t port);
  void out8(std::uint16_t port, std::uint8_t value);
  // rep outsb / rep insb on the data port: as many writes or reads of 3C9h, in order.
  void write_block(std::span<const std::uint8_t> components);
  void read_block(std::span<std::uint8_t> components);

  Rgb6 entry(std::uint8_t index) const { return entries_[index]; }
  void set_entry(std::uint8_t index, Rgb6 colour);

  // A 6-bit component v shown as 8 bits: (v << 2) | (v >> 4).
  static constexpr std::uint8_t widen(std::uint8_t v) {
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
  }

 private:
  std::array<Rgb6, 256> entries_{};
  std::uint8_t read_index_ = 0;
  std::uint8_t write_index_ = 0;
  std::uint8_t read_component_ = 0;
  std::uint8_t write_component_ = 0;
  std::array<std::uint8_t, 3> pending_{};
  std::uint8_t state_ = 0;
};

}  // namespace pc
