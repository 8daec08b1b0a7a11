#pragma once
// PNG files in memory, through libpng: any PNG read as palette indices (when it has a palette)
// or as 8-bit RGBA. (An indexed PNG is written by media::encode_indexed_png.)

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace authoring {

using Rgb8 = std::array<std::uint8_t, 3>;

struct PngPicture {
  std::size_t width = 0;
  std::size_t height = 0;
  bool indexed = false;
  std::vector<Rgb8> palette;         // indexed: the PLTE entries, as many as the file has
  std::vector<std::uint8_t> pixels;  // indexed: one index a pixel; else four bytes RGBA
};

// Reads the header, then the pixels only when the size is `want_width` x `want_height`
// (otherwise `pixels` stays empty and the size says what the file holds). Throws
// std::runtime_error with libpng's reason when the bytes are not a readable PNG.
PngPicture read_png(std::span<const std::uint8_t> bytes, std::size_t want_width,
                    std::size_t want_height);

}  // namespace authoring
