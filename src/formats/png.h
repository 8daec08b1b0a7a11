#pragma once
// PNG files, through libpng (the one user of it): 8-bit indexed (the emulated display, a
// picture) and 8-bit RGB (what a window shows) written and read back, and any PNG an author gives
// read as palette indices (when it has a palette) or as 8-bit RGBA.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "view/indexed_image.h"

namespace formats {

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

// The same for an indexed image (a screen the display showed).
void write_indexed_png(const std::filesystem::path& path, const view::IndexedImage& image,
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

// A PNG in memory as an author's picture is read: palette indices when it has a palette, else
// four bytes RGBA a pixel, whatever its bit depth, colour type or interlacing.
struct PngPicture {
  std::size_t width = 0;
  std::size_t height = 0;
  bool indexed = false;
  std::vector<view::Rgb8> palette;   // indexed: the PLTE entries, as many as the file has
  std::vector<std::uint8_t> pixels;  // indexed: one index a pixel; else four bytes RGBA
};

// Reads the header, then the pixels only when the size is `want_width` x `want_height`
// (otherwise `pixels` stays empty and the size says what the file holds). Throws
// std::runtime_error with libpng's reason when the bytes are not a readable PNG.
PngPicture decode_png(std::span<const std::uint8_t> bytes, std::size_t want_width,
                      std::size_t want_height);

}  // namespace formats
