// Compositing: the picture rows under the band, the strip painted over them inside the window
// except over protected colours, and the band written to the screen after the retrace wait.

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/vga_display.h"
#include "platform/vga_hardware.h"
#include "scroller/scroller.h"

namespace scroller {
namespace {

using image::IntroImage;

// The protected picture colours of a pass, each once, padded with repeats of the first.
using Guard = std::array<std::uint8_t, image::protected_colour_count>;

// One byte per screen column: FFh inside the window, 0 outside. The strip is taken through it,
// so that every row is composed over its whole width in steps of the same size.
using WindowMask = std::array<std::uint8_t, image::screen_width>;

bool no_text(const std::uint8_t* strip, const WindowMask& window) {
  std::uint8_t any = 0;
  for (std::size_t x = 0; x < image::screen_width; ++x) {
    any = static_cast<std::uint8_t>(any | (strip[x] & window[x]));
  }
  return any == 0;
}

// Composes the band rows from the picture rows under them and the strip: inside the window each
// non-zero strip pixel replaces the picture pixel, except over the first `Tested` colours of
// `guard` (the same comparisons for every pixel: vector code). Gives the number of non-zero
// strip pixels in the window. A row without text in the window (most of them) is the picture's.
template <std::size_t Tested>
std::uint32_t compose_rows(const std::uint8_t* picture, const std::uint8_t* strip,
                           std::uint8_t* band, std::size_t rows, const WindowMask& window,
                           const Guard& guard) {
  const Guard colours = guard;  // a local copy: the stores to the band cannot change it
  std::uint32_t non_zero = 0;
  // Rows that are the picture's are copied in runs, as one move each.
  std::size_t copied = 0;
  const auto copy_rows_before = [&](std::size_t r) {
    const std::size_t at = copied * image::screen_width;
    std::memcpy(band + at, picture + at, (r - copied) * image::screen_width);
    copied = r + 1;
  };
  for (std::size_t r = 0; r < rows; ++r) {
    const std::uint8_t* from = strip + r * image::strip_width;
    if (no_text(from, window)) continue;
    copy_rows_before(r);
    const std::uint8_t* under = picture + r * image::screen_width;
    std::uint8_t* to = band + r * image::screen_width;
    // Each half row is counted in a byte (160 pixels at most), which vector code adds up a
    // byte per pixel.
    for (std::size_t half = 0; half < image::screen_width; half += image::screen_width / 2) {
      std::uint8_t n = 0;
      for (std::size_t x = half; x < half + image::screen_width / 2; ++x) {
        const auto s = static_cast<std::uint8_t>(from[x] & window[x]);
        const std::uint8_t b = under[x];
        bool keep = s == 0;
        for (std::size_t k = 0; k < Tested; ++k) keep = keep | (b == colours[k]);
        to[x] = keep ? b : s;
        n = static_cast<std::uint8_t>(n + (s != 0));
      }
      non_zero += n;
    }
  }
  copy_rows_before(rows);
  return non_zero;
}

using ComposeRows = std::uint32_t (*)(const std::uint8_t*, const std::uint8_t*, std::uint8_t*,
                                      std::size_t, const WindowMask&, const Guard&);

// The composer for `distinct` protected colours (the guard padded to the next power of 2).
ComposeRows composer(std::size_t distinct) {
  if (distinct == 0) return compose_rows<0>;
  if (distinct == 1) return compose_rows<1>;
  if (distinct == 2) return compose_rows<2>;
  if (distinct <= 4) return compose_rows<4>;
  return compose_rows<8>;
}

}  // namespace

bool is_protected(const IntroImage& image, std::uint8_t p) {
  for (std::size_t k = image::protected_colour_count; k-- > 0;) {
    if (image.protected_colours()[k] == std::uint16_t{p}) return true;
  }
  return false;
}

void composite_and_present(const IntroImage& image, hw::Bus& bus) {
  // Only the band rows that lie on the screen are composed and written.
  const std::size_t top = image.band_y();
  const std::size_t rows =
      top < image::screen_height ? std::min(image::strip_rows, image::screen_height - top) : 0;
  const std::size_t bytes = rows * image::screen_width;
  const auto band = image.composite_buffer().first(bytes);
  const auto under =
      image.picture_pixels().subspan(rows > 0 ? top * image::screen_width : 0, bytes);
  const std::size_t left = image.window_left();
  const std::size_t right = std::min<std::size_t>(image.window_right(), image::screen_width);
  const bool painted = left < right && rows > 0;
  std::uint32_t non_zero = 0;
  if (painted) {
    // The protected colours, each once, gathered once a pass.
    Guard guard{};
    std::size_t distinct = 0;
    for (std::size_t k = 0; k < image::protected_colour_count; ++k) {
      const std::uint16_t colour = image.protected_colours()[k];
      const auto begin = guard.begin();
      const auto end = begin + static_cast<std::ptrdiff_t>(distinct);
      if (colour <= 0xFF && std::find(begin, end, colour) == end) {
        guard[distinct++] = static_cast<std::uint8_t>(colour);
      }
    }
    std::fill(guard.begin() + static_cast<std::ptrdiff_t>(distinct), guard.end(), guard[0]);
    WindowMask window{};
    std::fill(window.begin() + static_cast<std::ptrdiff_t>(left),
              window.begin() + static_cast<std::ptrdiff_t>(right), std::uint8_t{0xFF});
    non_zero = composer(distinct)(under.data(), image.scroll_strip().data(), band.data(), rows,
                                  window, guard);
  } else {
    std::ranges::copy(under, band.begin());
  }
  // The charges of the period program, which copied the picture rows first, then painted.
  if (rows > 0) bus.account(hw::Work::byte_move, static_cast<std::uint32_t>(bytes));
  if (painted) {
    bus.account(hw::Work::band_pixel, static_cast<std::uint32_t>(rows * (right - left)));
    bus.account(hw::Work::protected_test, non_zero);
  }

  platform::wait_retrace(bus);
  if (rows > 0) {
    bus.write_block(
        {platform::video_segment, static_cast<std::uint16_t>(top * image::screen_width)}, band);
  }
}

}  // namespace scroller
