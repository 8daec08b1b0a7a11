/*
 * Fits the largest rectangle of the wanted shape into a window with whole-number arithmetic,
 * centres it, and derives from it how often each display pixel is repeated. The result depends on
 * the arguments alone. A separate helper multiplies the 320-wide picture up to a window size.
 */
#include "view/view_geometry.h"

#include <algorithm>
#include <cstdint>

namespace view {

ViewGeometry view_geometry(int width, int height, Aspect aspect, int window_width,
                           int window_height) {
  ViewGeometry g;
  if (width <= 0 || height <= 0 || window_width <= 0 || window_height <= 0) return g;
  // The shape the view must have, as a ratio of two whole numbers.
  const std::int64_t shape_w = aspect == Aspect::four_by_three ? 4 : width;
  const std::int64_t shape_h = aspect == Aspect::four_by_three ? 3 : height;
  std::int64_t view_w = window_width;
  std::int64_t view_h = window_height;
  // Cross-multiplied, so no division blurs the choice. A 320 x 200 display at 4:3 in 1920 x 1080:
  // 5760 > 4320, so height-bound, view 1440 x 1080 at x = 240, repeats 4 and 5, not exact (5 x 200
  // = 1000).
  if (view_w * shape_h <= view_h * shape_w) {
    view_h = (view_w * shape_h + shape_w / 2) / shape_w;  // width-bound, rounded
  } else {
    view_w = (view_h * shape_w + shape_h / 2) / shape_h;  // height-bound, rounded
  }
  view_w = std::clamp<std::int64_t>(view_w, 1, window_width);
  view_h = std::clamp<std::int64_t>(view_h, 1, window_height);
  g.view = {static_cast<int>((window_width - view_w) / 2),
            static_cast<int>((window_height - view_h) / 2), static_cast<int>(view_w),
            static_cast<int>(view_h)};
  g.repeat_x = std::max(1, g.view.width / width);
  g.repeat_y = std::max(1, g.view.height / height);
  g.exact = g.view.width == g.repeat_x * width && g.view.height == g.repeat_y * height;
  return g;
}

Size window_size_for_scale(int scale, Aspect aspect) {
  const int s = std::max(scale, 1);
  return {320 * s, (aspect == Aspect::four_by_three ? 240 : 200) * s};
}

}  // namespace view
