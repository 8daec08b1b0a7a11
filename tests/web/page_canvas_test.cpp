// The web page's canvas as the user sees it, read back through the DevTools protocol: at each
// window size it holds the picture render shows, sharply scaled to the canvas's size by
// view::sharp_scale, pixel for pixel; and a retrace whose picture did not change draws nothing
// on it, while one whose picture changed does.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/png.h"
#include "image/test_card_image.h"
#include "support/loopback_server.h"
#include "support/mode13_command.h"
#include "view/palette_rgb.h"
#include "view/sharp_scale.h"
#include "web/base64.h"
#include "web/built_page.h"
#include "web/devtools_browser.h"

namespace {

using nlohmann::json;
using web_test::DevToolsBrowser;

using PageCanvas = web_test::BuiltPageTest;

// The canvas's size and its pixels, the bytes R, G, B, A, in base64.
constexpr const char* read_canvas =
    "(() => { const c = document.getElementById('screen'); "
    "const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data; "
    "let s = ''; for (let i = 0; i < d.length; i += 0x8000) "
    "s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000)); "
    "return { width: c.width, height: c.height, rgba: btoa(s) }; })()";

TEST_F(PageCanvas, HoldsTheSharplyScaledPictureAtEachSize) {
  // The test card stands still from the wipe's end at 2.9 s for as long as no key comes, so the
  // canvas at 4 s holds render's picture at 4 s. A canvas 960 pixels wide repeats each pixel
  // three times across; the other sizes blend across too. Down, 200 rows at 4:3 always blend.
  // Each window is narrower than its stage is high at 4:3, so the canvas takes its width.
  write("fixture/card.bin", image::make_test_card_image());
  const test_support::CommandResult render =
      test_support::mode13("render " + (dir_ / "fixture/card.bin").string() +
                           " --snap-at 4 --out " + (dir_ / "render").string());
  ASSERT_EQ(render.code, 0) << render.output;
  const view::IndexedImage picture = formats::read_indexed_png(dir_ / "render/at-004000000us.png");
  std::vector<std::uint32_t> source(picture.pixels.size());
  view::to_pixels(picture.pixels, picture.palette, view::PixelLayout::argb, source);

  test_support::LoopbackServer server({web_test::page_dir, dir_ / "fixture"});
  const struct {
    const char* window;
    int width;  // the canvas's, as the page lays it out in that window
  } sizes[] = {{"960,900", 960}, {"777,800", 777}, {"500,700", 500}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.window);
    DevToolsBrowser browser(dir_ / "profile", dir_ / "chromium.log",
                            {"", size.window, "no-user-gesture-required"});
    browser.open(server.url("index.html?mute&image=card.bin"));
    ASSERT_TRUE(browser.wait_until("window.mode13Stats && window.mode13Stats.virtual >= 4"))
        << "the run did not get to 4 s";
    const json canvas = browser.evaluate(read_canvas);
    const int width = canvas.at("width").get<int>();
    const int height = canvas.at("height").get<int>();
    ASSERT_EQ(width, size.width) << canvas.at("height");
    ASSERT_EQ(height, width * 3 / 4);
    const std::vector<std::uint8_t> rgba =
        web_test::from_base64(canvas.at("rgba").get<std::string>());
    ASSERT_EQ(rgba.size(), 4u * static_cast<std::size_t>(width * height));

    std::vector<std::uint32_t> expected(static_cast<std::size_t>(width * height));
    view::sharp_scale(source, picture.width, picture.height, expected, width, height, width);
    int differ = 0;
    std::string first;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const std::uint32_t e = expected[i];
      const std::uint8_t* got = &rgba[4 * i];
      const bool same = got[0] == ((e >> 16) & 0xFF) && got[1] == ((e >> 8) & 0xFF) &&
                        got[2] == (e & 0xFF) && got[3] == 0xFF;
      if (same) continue;
      if (differ++ == 0) {
        first = "(" + std::to_string(i % static_cast<std::size_t>(width)) + ", " +
                std::to_string(i / static_cast<std::size_t>(width)) +
                "): " + std::to_string(got[0]) + " " + std::to_string(got[1]) + " " +
                std::to_string(got[2]) + " " + std::to_string(got[3]) + " for " +
                std::to_string((e >> 16) & 0xFF) + " " + std::to_string((e >> 8) & 0xFF) + " " +
                std::to_string(e & 0xFF) + " 255";
      }
    }
    EXPECT_EQ(differ, 0) << width << "x" << height << ", first at " << first;
  }
}

TEST_F(PageCanvas, DrawsOnlyWhenTheRetracesPictureChanged) {
  // Every drawing call a 2D canvas has, counted from the page's first moments; and the page's
  // own count of pictures drawn. The built-in intro wipes its picture in from 1 s to 2 s,
  // another picture each retrace; the test card stands still from 2.9 s on.
  write("fixture/card.bin", image::make_test_card_image());
  test_support::LoopbackServer server({web_test::page_dir, dir_ / "fixture"});
  const char* count_calls =
      "(() => { window.canvasCalls = 0; const p = CanvasRenderingContext2D.prototype; "
      "for (const name of ['putImageData', 'drawImage', 'fillRect', 'clearRect', 'strokeRect', "
      "'fill', 'stroke', 'fillText', 'strokeText', 'reset']) { const f = p[name]; "
      "p[name] = function (...a) { ++window.canvasCalls; return f.apply(this, a); }; } "
      "return true; })()";
  const struct {
    const char* query;
    double from;
    double to;
    bool changes;
  } stretches[] = {
      {"index.html?mute", 1.0, 1.9, true},
      {"index.html?mute&image=card.bin", 4.0, 5.0, false},
  };
  for (const auto& s : stretches) {
    SCOPED_TRACE(s.query);
    DevToolsBrowser browser(dir_ / "profile", dir_ / "chromium.log",
                            {"", "1000,860", "no-user-gesture-required"});
    browser.open(server.url(s.query));
    ASSERT_TRUE(browser.wait_until("window.mode13Stats !== undefined"));
    ASSERT_TRUE(browser.evaluate(count_calls).get<bool>());
    const std::string at = "window.mode13Stats.virtual >= ";
    ASSERT_TRUE(browser.wait_until(at + std::to_string(s.from))) << "the run did not get there";
    const json before = browser.evaluate("[window.canvasCalls, window.mode13Stats.draws]");
    ASSERT_TRUE(browser.wait_until(at + std::to_string(s.to))) << "the run did not get there";
    const json after = browser.evaluate("[window.canvasCalls, window.mode13Stats.draws]");
    const int calls = after.at(0).get<int>() - before.at(0).get<int>();
    const int draws = after.at(1).get<int>() - before.at(1).get<int>();
    if (s.changes) {
      // At least a picture every other animation frame of 60 a second.
      EXPECT_GE(calls, 20) << before << " " << after;
      EXPECT_GE(draws, 20) << before << " " << after;
    } else {
      EXPECT_EQ(calls, 0) << before << " " << after;
      EXPECT_EQ(draws, 0) << before << " " << after;
    }
  }
}

}  // namespace
