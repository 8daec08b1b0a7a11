#pragma once
// Where and how a window shows the emulated display: the largest rectangle of the chosen
// aspect that fits the window, centred, and the sharp scaling that fills it. Each emulated
// pixel is first repeated a whole number of times on each axis (nearest neighbour), then the
// repeated picture is smoothed bilinearly onto the view; a blend appears only where two
// emulated pixels meet, so edges stay sharp at any size. Where the view is a whole multiple of
// the display on both axes the second step is the identity and the picture is pixel-exact.

#include <cstdint>

namespace view {

enum class Aspect : std::uint8_t {
  four_by_three,  // the picture fills a 4:3 screen, as on a period monitor
  square,         // every emulated pixel square
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  friend constexpr bool operator==(Rect, Rect) = default;
};

struct ViewGeometry {
  Rect view;         // inside the window; the rest is black
  int repeat_x = 1;  // whole-number prescale of each emulated pixel
  int repeat_y = 1;
  bool exact = false;  // the view is repeat_x x repeat_y times the display: no smoothing
};

// The view of a display of `width` x `height` pixels in a window of `window_width` x
// `window_height` pixels. A window smaller than one pixel on either axis gets an empty view.
ViewGeometry view_geometry(int width, int height, Aspect aspect, int window_width,
                           int window_height);

// The window size for the mode-13h picture (320 x 200) drawn at `scale` times: 320 x 240 per
// step at 4:3, 320 x 200 square.
struct Size {
  int width = 0, height = 0;
  friend constexpr bool operator==(Size, Size) = default;
};
Size window_size_for_scale(int scale, Aspect aspect);

}  // namespace view
