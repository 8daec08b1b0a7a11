// Where the window shows the display, and how it scales it.

#include "view/view_geometry.h"

#include <gtest/gtest.h>

namespace {

using view::Aspect;
using view::Rect;

// One row of the table: a display size, an aspect and a window go in, and the view, the repeats
// and the exact flag are expected back. The rows fill it by position, so the order of the fields
// matters.
struct GeometryCase {
  const char* what;
  int width, height;
  Aspect aspect;
  int window_width, window_height;
  Rect view;
  int repeat_x, repeat_y;
  bool exact;
};

TEST(ViewGeometry, FitsTheAspectCentredAndScalesSharply) {
  // An odd pixel left over in the centring goes right or below: 1001 wide at 4:3 is 750.75 high,
  // rounded to 751, and (2000 - 751) / 2 gives y = 624.
  const GeometryCase cases[] = {
      // 320x200 at 4:3 is 5 x 6 times in 1600x1200: every pixel a whole block.
      {"mode 13h, 4:3, whole multiple",
       320,
       200,
       Aspect::four_by_three,
       1600,
       1200,
       {0, 0, 1600, 1200},
       5,
       6,
       true},
      {"text mode, 4:3, between multiples",
       720,
       400,
       Aspect::four_by_three,
       1600,
       1200,
       {0, 0, 1600, 1200},
       2,
       3,
       false},
      {"mode 13h, 4:3, wide window",
       320,
       200,
       Aspect::four_by_three,
       1920,
       1080,
       {240, 0, 1440, 1080},
       4,
       5,
       false},
      {"mode 13h, 4:3, tall window",
       320,
       200,
       Aspect::four_by_three,
       960,
       1000,
       {0, 140, 960, 720},
       3,
       3,
       false},
      {"rounded to the nearest row",
       320,
       200,
       Aspect::four_by_three,
       1001,
       2000,
       {0, 624, 1001, 751},
       3,
       3,
       false},
      {"mode 13h, square pixels",
       320,
       200,
       Aspect::square,
       1440,
       800,
       {80, 0, 1280, 800},
       4,
       4,
       true},
      {"text mode, square pixels",
       720,
       400,
       Aspect::square,
       1440,
       800,
       {0, 0, 1440, 800},
       2,
       2,
       true},
      {"window smaller than the display",
       320,
       200,
       Aspect::four_by_three,
       100,
       50,
       {16, 0, 67, 50},
       1,
       1,
       false},
      {"one pixel high", 320, 200, Aspect::square, 640, 1, {319, 0, 2, 1}, 1, 1, false},
  };
  for (const GeometryCase& c : cases) {
    const view::ViewGeometry g =
        view::view_geometry(c.width, c.height, c.aspect, c.window_width, c.window_height);
    EXPECT_EQ(g.view, c.view) << c.what << ": " << g.view.x << "," << g.view.y << " "
                              << g.view.width << "x" << g.view.height;
    // Repeats are the view's size over the display's, rounded down but at least 1: 1440 / 320 =
    // 4.5 gives 4, and 67 / 320 gives 1.
    EXPECT_EQ(g.repeat_x, c.repeat_x) << c.what;
    EXPECT_EQ(g.repeat_y, c.repeat_y) << c.what;
    // Exact needs a whole multiple both ways: 720x400 in 1600x1200 goes 3 times down but 2.2 times
    // across, so it is false.
    EXPECT_EQ(g.exact, c.exact) << c.what;
  }
}

TEST(ViewGeometry, EmptyWindowGetsAnEmptyView) {
  for (const auto& [w, h] : {std::pair{0, 600}, std::pair{800, 0}, std::pair{-5, -5}}) {
    const view::ViewGeometry g = view::view_geometry(320, 200, Aspect::four_by_three, w, h);
    // The parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(g.view, (Rect{0, 0, 0, 0})) << w << "x" << h;
  }
}

TEST(ViewGeometry, WindowSizeForAScale) {
  // The width is 3 x 320 = 960, and 4:3 makes the height 960 x 3 / 4 = 720, not 3 x 200.
  EXPECT_EQ(view::window_size_for_scale(3, Aspect::four_by_three), (view::Size{960, 720}));
  EXPECT_EQ(view::window_size_for_scale(5, Aspect::four_by_three), (view::Size{1600, 1200}));
  EXPECT_EQ(view::window_size_for_scale(2, Aspect::square), (view::Size{640, 400}));
  // A scale of 0 gives the size of scale 1, not an empty window.
  EXPECT_EQ(view::window_size_for_scale(0, Aspect::square), (view::Size{320, 200}));
}

}  // namespace
