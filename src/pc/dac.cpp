#include "pc/dac.h"

#include <algorithm>
#include <cstring>

namespace pc {
namespace {

constexpr std::uint8_t six_bits(std::uint8_t v) {
  return static_cast<std::uint8_t>(v & 0x3F);
}

// A few entries (a colour of a palette rotation) go one at a time; more go in runs up to the
// wrap of the index after entry 255, through loops the compiler turns into vector code.
constexpr std::size_t few_entries = 8;

}  // namespace

void Dac::write_block(std::span<const std::uint8_t> components) {
  std::size_t i = 0;
  // Up to the next whole entry, then whole entries, then what is left.
  for (; i < components.size() && write_component_ != 0; ++i) write_data(components[i]);
  if (components.size() - i < 3 * few_entries) {
    for (; components.size() - i >= 3; i += 3) {
      pending_ = {six_bits(components[i]), six_bits(components[i + 1]),
                  six_bits(components[i + 2])};
      store_pending();
    }
  }
  while (components.size() - i >= 3) {
    const std::size_t entries =
        std::min<std::size_t>((components.size() - i) / 3, 256 - std::size_t{write_index()});
    std::uint8_t* to = components_.data() + 3 * std::size_t{write_index()};
    for (std::size_t k = 0; k < 3 * entries; ++k) to[k] = six_bits(components[i + k]);
    i += 3 * entries;
    // The chip holds the last triple, as it would after writing it byte by byte.
    pending_ = {to[3 * entries - 3], to[3 * entries - 2], to[3 * entries - 1]};
    stored_ += entries;
  }
  for (; i < components.size(); ++i) write_data(components[i]);
}

void Dac::read_block(std::span<std::uint8_t> components) {
  std::size_t i = 0;
  for (; i < components.size() && read_component_ != 0; ++i) components[i] = read_data();
  if (components.size() - i < 3 * few_entries) {
    for (; components.size() - i >= 3; i += 3) {
      const std::size_t at = 3 * std::size_t{read_index_++};
      components[i] = components_[at];
      components[i + 1] = components_[at + 1];
      components[i + 2] = components_[at + 2];
    }
  }
  while (components.size() - i >= 3) {
    const std::size_t entries =
        std::min<std::size_t>((components.size() - i) / 3, 256 - std::size_t{read_index_});
    std::memcpy(components.data() + i, components_.data() + 3 * std::size_t{read_index_},
                3 * entries);
    i += 3 * entries;
    read_index_ = static_cast<std::uint8_t>(read_index_ + entries);
  }
  for (; i < components.size(); ++i) components[i] = read_data();
}

void Dac::set_entry(std::uint8_t index, Rgb6 colour) {
  ++set_entries_;
  const std::size_t at = 3 * std::size_t{index};
  components_[at] = six_bits(colour.red);
  components_[at + 1] = six_bits(colour.green);
  components_[at + 2] = six_bits(colour.blue);
}

}  // namespace pc
