#pragma once
// Palette indices to true-colour pixels, for a window or an RGB file.

#include <cstdint>
#include <span>

#include "view/indexed_image.h"

namespace view {

// Each index through `palette` to 0xFFRRGGBB (32-bit ARGB, opaque). `out` has the size of
// `indices`.
void to_argb(std::span<const std::uint8_t> indices, std::span<const Rgb8, 256> palette,
             std::span<std::uint32_t> out);

}  // namespace view
