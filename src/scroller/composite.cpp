// Compositing: the picture rows under the band, the strip painted over them inside the window
// except over protected colours, and the band written to the screen after the retrace wait.

#include <algorithm>
#include <array>

#include "platform/vga_display.h"
#include "scroller/scroller.h"

namespace scroller {
namespace {

using frame::IntroImage;

constexpr std::uint16_t video_segment = 0xA000;

// Paints the non-zero strip pixels of one row over the buffer row, except where `guarded`
// marks the picture colour as protected; returns how many strip pixels were not zero.
template <bool Guarded>
std::uint32_t paint_row(const std::uint8_t* strip, std::uint8_t* band, std::size_t width,
                        const std::array<std::uint8_t, 256>& guarded) {
  std::uint32_t non_zero = 0;
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint8_t s = strip[x];
    non_zero += s != 0 ? 1u : 0u;
    bool paint = s != 0;
    if constexpr (Guarded) paint = paint && guarded[band[x]] == 0;
    band[x] = paint ? s : band[x];
  }
  return non_zero;
}

}  // namespace

bool is_protected(const IntroImage& image, std::uint8_t p) {
  for (std::size_t k = frame::protected_colour_count; k-- > 0;) {
    if (image.protected_colours()[k] == std::uint16_t{p}) return true;
  }
  return false;
}

void composite_and_present(const IntroImage& image, hw::Bus& bus) {
  // Only the band rows that lie on the screen are composed and written.
  const std::size_t top = image.band_y();
  const std::size_t rows =
      top < frame::screen_height ? std::min(frame::strip_rows, frame::screen_height - top) : 0;
  const std::size_t bytes = rows * frame::screen_width;
  const auto band = image.composite_buffer().first(bytes);
  if (rows > 0) {
    const auto under = image.picture_pixels().subspan(top * frame::screen_width, bytes);
    std::ranges::copy(under, band.begin());
    bus.account(hw::Work::byte_move, static_cast<std::uint32_t>(bytes));
  }

  const std::size_t left = image.window_left();
  const std::size_t right = std::min<std::size_t>(image.window_right(), frame::screen_width);
  if (left < right && rows > 0) {
    // The protected colours as a table of the 256 picture colours, built once a pass.
    std::array<std::uint8_t, 256> guarded{};
    bool any = false;
    for (std::size_t k = 0; k < frame::protected_colour_count; ++k) {
      const std::uint16_t colour = image.protected_colours()[k];
      if (colour < guarded.size()) guarded[colour] = 1;
      any = any || colour < guarded.size();
    }
    const auto strip = image.scroll_strip();
    std::uint32_t non_zero = 0;
    for (std::size_t r = 0; r < rows; ++r) {
      const std::uint8_t* from = strip.data() + r * frame::strip_width + left;
      std::uint8_t* to = band.data() + r * frame::screen_width + left;
      non_zero += any ? paint_row<true>(from, to, right - left, guarded)
                      : paint_row<false>(from, to, right - left, guarded);
    }
    bus.account(hw::Work::band_pixel, static_cast<std::uint32_t>(rows * (right - left)));
    bus.account(hw::Work::protected_test, non_zero);
  }

  platform::wait_retrace(bus);
  if (rows > 0) {
    bus.write_block({video_segment, static_cast<std::uint16_t>(top * frame::screen_width)}, band);
  }
}

}  // namespace scroller
