#pragma once
// The page's test mode: the image run headless as fast as the host allows, as mode13 render
// runs it, with the display taken at given moments and written as lines of text:
//   at-NNNNNNNNNus W H <base64 of the W x H palette indices, row by row> <base64 of the
//   768-byte palette as 8-bit RGB>
// in time order, then `error <message>` for the run stopping and for each moment it never
// reached, then `done`.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace web {

std::string run_test(std::span<const std::uint8_t> image_bytes, double key_at,
                     const std::vector<double>& moments);

// The line of one moment.
std::string snapshot_line(const std::string& stem, int width, int height,
                          std::span<const std::uint8_t> pixels,
                          std::span<const std::uint8_t> palette_rgb);

}  // namespace web
