/*
 * Turns palette colours into opaque 32-bit pixels: a whole image has its 256 colours converted
 * once into a table, then each index is only looked up.
 */
#include "view/palette_rgb.h"

#include <array>
#include <bit>
#include <stdexcept>

namespace view {

std::uint32_t to_pixel(const Rgb8& c, PixelLayout layout) {
  const std::uint32_t argb =
      0xFF000000U | (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | std::uint32_t{c[2]};
  if (layout == PixelLayout::argb) return argb;
  // R, G, B, A in memory: as a little-endian word, 0xAABBGGRR.
  static_assert(std::endian::native == std::endian::little, "the bytes are laid out as a word");
  // Red {255, 0, 0} becomes 0xFF0000FF, stored lowest byte first as FF 00 00 FF.
  return 0xFF000000U | (std::uint32_t{c[2]} << 16) | (std::uint32_t{c[1]} << 8) |
         std::uint32_t{c[0]};
}

void to_pixels(std::span<const std::uint8_t> indices, std::span<const Rgb8, 256> palette,
               PixelLayout layout, std::span<std::uint32_t> out) {
  // Thrown before anything is written, so `out` is untouched on a mismatch.
  if (out.size() != indices.size()) throw std::invalid_argument("to_pixels: sizes differ");
  std::array<std::uint32_t, 256> lookup{};
  for (std::size_t i = 0; i < lookup.size(); ++i) lookup[i] = to_pixel(palette[i], layout);
  // A byte index cannot pass the table's 256 entries, so no range check is needed.
  for (std::size_t i = 0; i < indices.size(); ++i) out[i] = lookup[indices[i]];
}

}  // namespace view
