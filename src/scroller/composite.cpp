// Compositing: the picture rows under the band, the strip painted over them inside the window
// except over protected colours, and the band written to the screen after the retrace wait.

#include <algorithm>
#include <array>

#include "platform/vga_display.h"
#include "platform/vga_hardware.h"
#include "scroller/scroller.h"

namespace scroller {
namespace {

using frame::IntroImage;

// The protected picture colours of a pass, each once, padded with repeats of the first.
using Guard = std::array<std::uint8_t, frame::protected_colour_count>;

bool all_zero(const std::uint8_t* strip, std::size_t width) {
  std::uint8_t any = 0;
  for (std::size_t x = 0; x < width; ++x) any = static_cast<std::uint8_t>(any | strip[x]);
  return any == 0;
}

std::uint32_t count_non_zero(const std::uint8_t* strip, std::size_t width) {
  std::uint16_t n = 0;  // a row has at most 320 pixels
  for (std::size_t x = 0; x < width; ++x) n = static_cast<std::uint16_t>(n + (strip[x] != 0));
  return n;
}

// Paints the non-zero strip pixels of one row over the buffer row, except over the first
// `Tested` colours of `guard` (the same comparisons for every pixel: vector code).
template <std::size_t Tested>
void paint_row(const std::uint8_t* strip, std::uint8_t* band, std::size_t width,
               const Guard& guard) {
  const Guard colours = guard;  // a local copy: the stores to the band cannot change it
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint8_t s = strip[x];
    const std::uint8_t b = band[x];
    bool keep = s == 0;
    for (std::size_t k = 0; k < Tested; ++k) keep = keep | (b == colours[k]);
    band[x] = keep ? b : s;
  }
}

using PaintRow = void (*)(const std::uint8_t*, std::uint8_t*, std::size_t, const Guard&);

// The row painter for `distinct` protected colours (the guard padded to the next power of 2).
PaintRow painter(std::size_t distinct) {
  if (distinct == 0) return paint_row<0>;
  if (distinct == 1) return paint_row<1>;
  if (distinct == 2) return paint_row<2>;
  if (distinct <= 4) return paint_row<4>;
  return paint_row<8>;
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
    // The protected colours, each once, gathered once a pass.
    Guard guard{};
    std::size_t distinct = 0;
    for (std::size_t k = 0; k < frame::protected_colour_count; ++k) {
      const std::uint16_t colour = image.protected_colours()[k];
      const auto begin = guard.begin();
      const auto end = begin + static_cast<std::ptrdiff_t>(distinct);
      if (colour <= 0xFF && std::find(begin, end, colour) == end) {
        guard[distinct++] = static_cast<std::uint8_t>(colour);
      }
    }
    std::fill(guard.begin() + static_cast<std::ptrdiff_t>(distinct), guard.end(), guard[0]);
    const PaintRow paint = painter(distinct);
    const auto strip = image.scroll_strip();
    const std::size_t width = right - left;
    std::uint32_t non_zero = 0;
    for (std::size_t r = 0; r < rows; ++r) {
      const std::uint8_t* from = strip.data() + r * frame::strip_width + left;
      std::uint8_t* to = band.data() + r * frame::screen_width + left;
      // An empty strip row (most of them) leaves the picture as it is.
      if (all_zero(from, width)) continue;
      non_zero += count_non_zero(from, width);
      paint(from, to, width, guard);
    }
    bus.account(hw::Work::band_pixel, static_cast<std::uint32_t>(rows * (right - left)));
    bus.account(hw::Work::protected_test, non_zero);
  }

  platform::wait_retrace(bus);
  if (rows > 0) {
    bus.write_block(
        {platform::video_segment, static_cast<std::uint16_t>(top * frame::screen_width)}, band);
  }
}

}  // namespace scroller
