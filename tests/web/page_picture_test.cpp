// The web page draws the picture in its colours: the test card's bars of grey, red, green and
// blue, at their brightest, read back from the page's canvas once the intro shows them (from
// the wipe's end at 2.9 s for as long as no key comes), each the colour render's snapshot has.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "image/test_card_image.h"
#include "support/loopback_server.h"
#include "web/built_page.h"
#include "web/devtools_browser.h"

namespace {

using nlohmann::json;
using web_test::DevToolsBrowser;

using PagePicture = web_test::BuiltPageTest;

TEST_F(PagePicture, TheCanvasShowsEachBarInItsOwnColour) {
  write("fixture/card.bin", image::make_test_card_image());
  test_support::LoopbackServer server({web_test::page_dir, dir_ / "fixture"});
  DevToolsBrowser browser(dir_ / "profile", dir_ / "chromium.log",
                          {"", "1000,860", "no-user-gesture-required"});
  browser.open(server.url("index.html?mute&image=card.bin"));
  ASSERT_TRUE(browser.wait_until("window.mode13Stats && window.mode13Stats.virtual >= 4"))
      << "the run did not get to 4 s";
  // Picture pixel (316, y), the rightmost of each bar, at the centre of its place on the canvas.
  const json colours = browser.evaluate(
      "(() => { const c = document.getElementById('screen'); "
      "const g = c.getContext('2d'); return [12, 37, 62, 87].map((y) => "
      "Array.from(g.getImageData(Math.floor((316 + 0.5) * c.width / 320), "
      "Math.floor((y + 0.5) * c.height / 200), 1, 1).data.slice(0, 3))); })()");
  const std::array<std::array<int, 3>, 4> bars{
      {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}};
  ASSERT_EQ(colours.size(), bars.size()) << colours.dump();
  for (std::size_t b = 0; b < bars.size(); ++b) {
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(colours.at(b).at(k).get<int>(), bars[b][k])
          << "bar " << b << ": " << colours.dump();
    }
  }
}

}  // namespace
