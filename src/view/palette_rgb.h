#pragma once
// Palette indices to true-colour pixels, opaque, 32 bits each: for the play window, which takes
// 0xAARRGGBB words, and for the web page, whose canvas takes the bytes red, green, blue, alpha.
// Both go through the one conversion, so that they show the same colours.

#include <cstdint>
#include <span>

#include "view/indexed_image.h"

namespace view {

// How a pixel's 32 bits hold its colour.
enum class PixelLayout : std::uint8_t {
  argb,        // the word 0xFFRRGGBB (SDL's ARGB8888)
  rgba_bytes,  // the bytes R, G, B, FFh in memory order (an HTML canvas's ImageData)
};

// One colour as a pixel of `layout`.
std::uint32_t to_pixel(const Rgb8& colour, PixelLayout layout);

// Each index through `palette` to a pixel of `layout`. `out` has the size of `indices`.
void to_pixels(std::span<const std::uint8_t> indices, std::span<const Rgb8, 256> palette,
               PixelLayout layout, std::span<std::uint32_t> out);

// The same as 0xFFRRGGBB words.
inline void to_argb(std::span<const std::uint8_t> indices, std::span<const Rgb8, 256> palette,
                    std::span<std::uint32_t> out) {
  to_pixels(indices, palette, PixelLayout::argb, out);
}

}  // namespace view
