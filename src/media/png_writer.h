#pragma once
// PNG files: 8-bit indexed (the emulated display, a picture) and 8-bit RGB (what a window
// shows).

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "view/indexed_image.h"

namespace media {

// zlib's compression level of a PNG file's pixels: libpng's own (6) unless a caller that writes
// many files it never keeps (a fuzz target) asks for less, 0 (stored) to 9. The level changes
// the file's bytes, never the picture they hold.
inline constexpr int png_default_compression = -1;

// The bytes of an 8-bit indexed PNG of `pixels` (width x height palette indices, row-major)
// with a 256-entry palette. Throws std::invalid_argument when the sizes disagree.
std::vector<std::uint8_t> encode_indexed_png(int width, int height,
                                             std::span<const std::uint8_t> pixels,
                                             std::span<const view::Rgb8, 256> palette);

// Writes `pixels` (width x height palette indices, row-major) with a 256-entry palette.
// Throws std::runtime_error naming the file when it cannot be written.
void write_indexed_png(const std::filesystem::path& path, int width, int height,
                       std::span<const std::uint8_t> pixels,
                       std::span<const view::Rgb8, 256> palette,
                       int compression = png_default_compression);

// An indexed PNG's pixels and palette, as read back (for tests and tools).
view::IndexedImage read_indexed_png(const std::filesystem::path& path);

// Writes `rgb` (width x height pixels of red, green, blue, row-major). Throws
// std::runtime_error naming the file when it cannot be written.
void write_rgb_png(const std::filesystem::path& path, int width, int height,
                   std::span<const std::uint8_t> rgb);

// An RGB PNG as read back (for tests and tools): 3 bytes a pixel, row-major.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};
RgbImage read_rgb_png(const std::filesystem::path& path);

}  // namespace media
