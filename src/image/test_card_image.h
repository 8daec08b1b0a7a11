#pragma once
// A test card: the values every fresh image holds, with a generated picture whose palette runs
// each of grey, red, green and blue through all 64 levels, and a song (Grieg's "In the Hall of
// the Mountain King") with the music on; no script. Tests and benchmarks run it where they need
// an image whose every pixel and colour they know.

#include <cstdint>
#include <vector>

namespace image {

std::vector<std::uint8_t> make_test_card_image();

}  // namespace image
