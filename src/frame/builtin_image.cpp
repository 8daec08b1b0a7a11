#include "frame/builtin_image.h"

#include <algorithm>
#include <cstdlib>

#include "frame/intro_image.h"

namespace frame {
namespace {

// Palette: four ramps of 64 entries, grey, red, green, blue, each from level 0 to 63.
constexpr std::uint8_t grey(int level) {
  return static_cast<std::uint8_t>(level);
}
constexpr std::uint8_t red(int level) {
  return static_cast<std::uint8_t>(64 + level);
}
constexpr std::uint8_t green(int level) {
  return static_cast<std::uint8_t>(128 + level);
}
constexpr std::uint8_t blue(int level) {
  return static_cast<std::uint8_t>(192 + level);
}

void write_palette(std::span<std::uint8_t, palette_size> palette) {
  for (int ramp = 0; ramp < 4; ++ramp) {
    for (int level = 0; level < 64; ++level) {
      const auto at = static_cast<std::size_t>(3 * (64 * ramp + level));
      const auto v = static_cast<std::uint8_t>(level);
      palette[at] = ramp == 0 || ramp == 1 ? v : 0;
      palette[at + 1] = ramp == 0 || ramp == 2 ? v : 0;
      palette[at + 2] = ramp == 0 || ramp == 3 ? v : 0;
    }
  }
}

// Top half: the four ramps as bars, level rising left to right. Bottom half: a blue field
// brightening toward the centre, a grid, a white ring, and a marker in each corner so that a
// flipped or shifted screen shows at once.
std::uint8_t test_card_pixel(int x, int y) {
  if (y < 100) {
    const int level = x * 64 / 320;
    switch (y / 25) {
      case 0:
        return grey(level);
      case 1:
        return red(level);
      case 2:
        return green(level);
      default:
        return blue(level);
    }
  }
  const int dx = x - 160;
  const int dy = y - 150;
  const int d2 = dx * dx + dy * dy;
  if (x < 8 && y >= 192) return green(63);
  if (x >= 312 && y >= 192) return blue(63);
  if (d2 >= 40 * 40 && d2 < 43 * 43) return grey(63);
  if (x % 32 == 0 || (y - 100) % 25 == 0) return grey(24);
  const int level = 63 - std::min(63, d2 / 120);
  return blue(level);
}

}  // namespace

std::vector<std::uint8_t> make_builtin_image() {
  std::vector<std::uint8_t> bytes(image_size);
  const IntroImage image(IntroImage::Bytes(bytes.data(), image_size), 0);
  write_listed_values(image);
  write_palette(image.picture_palette());
  const auto pixels = image.picture_pixels();
  for (int y = 0; y < static_cast<int>(screen_height); ++y) {
    for (int x = 0; x < static_cast<int>(screen_width); ++x) {
      pixels[static_cast<std::size_t>(y) * screen_width + static_cast<std::size_t>(x)] =
          test_card_pixel(x, y);
    }
  }
  // Orientation markers in the top corners, over the bars.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      pixels[static_cast<std::size_t>(y) * screen_width + static_cast<std::size_t>(x)] = red(63);
    }
  }
  return bytes;
}

}  // namespace frame
