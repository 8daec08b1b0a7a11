#include "pc/dac.h"

namespace pc {
namespace {

constexpr std::uint8_t six_bits(std::uint8_t v) {
  return static_cast<std::uint8_t>(v & 0x3F);
}

}  // namespace

void Dac::write_block(std::span<const std::uint8_t> components) {
  std::size_t i = 0;
  // Up to the next whole entry, then whole entries at a time, then what is left.
  for (; i < components.size() && write_component_ != 0; ++i) write_data(components[i]);
  for (; components.size() - i >= 3; i += 3) {
    pending_ = {six_bits(components[i]), six_bits(components[i + 1]), six_bits(components[i + 2])};
    store_pending();
  }
  for (; i < components.size(); ++i) write_data(components[i]);
}

void Dac::read_block(std::span<std::uint8_t> components) {
  std::size_t i = 0;
  for (; i < components.size() && read_component_ != 0; ++i) components[i] = read_data();
  for (; components.size() - i >= 3; i += 3) {
    const std::size_t at = 3 * std::size_t{read_index_++};
    components[i] = components_[at];
    components[i + 1] = components_[at + 1];
    components[i + 2] = components_[at + 2];
  }
  for (; i < components.size(); ++i) components[i] = read_data();
}

void Dac::set_entry(std::uint8_t index, Rgb6 colour) {
  const std::size_t at = 3 * std::size_t{index};
  components_[at] = six_bits(colour.red);
  components_[at + 1] = six_bits(colour.green);
  components_[at + 2] = six_bits(colour.blue);
}

}  // namespace pc
