// The bounce: the band moves one row a frame between its bounds and turns at them.

#include "scroller/scroller.h"

namespace scroller {
namespace {

constexpr std::uint8_t moving_down = 0;
constexpr std::uint8_t moving_up = 1;
constexpr std::uint8_t stopped = 4;

}  // namespace

void bounce_step(const image::IntroImage& image, hw::Bus& /*bus*/) {
  const std::uint8_t mode = image.bounce_mode();
  if (mode == stopped) return;
  // Unsigned 16-bit arithmetic and comparisons throughout.
  if (mode == moving_down) {
    const auto y = static_cast<std::uint16_t>(image.band_y() + 1);
    image.band_y() = y;
    if (y >= image.y_max()) {
      image.bounce_mode() = moving_up;
      image.band_y() = static_cast<std::uint16_t>(y - 1);
    }
    return;
  }
  const auto y = static_cast<std::uint16_t>(image.band_y() - 1);
  image.band_y() = y;
  if (y <= image.y_min()) {
    image.bounce_mode() = moving_down;
    image.band_y() = static_cast<std::uint16_t>(y + 1);
  }
}

}  // namespace scroller
