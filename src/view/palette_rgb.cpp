#include "view/palette_rgb.h"

#include <array>
#include <stdexcept>

namespace view {

void to_argb(std::span<const std::uint8_t> indices, std::span<const Rgb8, 256> palette,
             std::span<std::uint32_t> out) {
  if (out.size() != indices.size()) throw std::invalid_argument("to_argb: sizes differ");
  std::array<std::uint32_t, 256> lookup{};
  for (std::size_t i = 0; i < lookup.size(); ++i) {
    lookup[i] = 0xFF000000U | (std::uint32_t{palette[i][0]} << 16) |
                (std::uint32_t{palette[i][1]} << 8) | palette[i][2];
  }
  for (std::size_t i = 0; i < indices.size(); ++i) out[i] = lookup[indices[i]];
}

}  // namespace view
