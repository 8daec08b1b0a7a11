#pragma once
// An image of palette indices with its 256-colour palette, 8 bits a component: what a display
// shows at one moment (run/screen_capture.h takes it from the emulated VGA), what an indexed
// PNG holds, what a window or a video frame scales.

#include <array>
#include <cstdint>
#include <vector>

namespace view {

using Rgb8 = std::array<std::uint8_t, 3>;

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width x height palette indices, row-major
  std::array<Rgb8, 256> palette{};

  friend bool operator==(const IndexedImage&, const IndexedImage&) = default;
};

}  // namespace view
