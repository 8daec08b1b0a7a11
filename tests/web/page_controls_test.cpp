// The web page as a user meets it, in headless Chromium driven as a user would (trusted keys
// and clicks, which count as gestures): what it says when an image cannot play or the page
// cannot load, which gestures reach the emulated keyboard, and its controls on a phone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/intro_image.h"
#include "image/test_card_image.h"
#include "support/loopback_server.h"
#include "web/built_page.h"
#include "web/devtools_browser.h"

namespace {

using nlohmann::json;
using web_test::DevToolsBrowser;

// Where the browser holds the sound back until a gesture (a desktop browser's own rule), and
// where it does not.
const DevToolsBrowser::Options gesture_first{"", "1000,860", "document-user-activation-required"};
const DevToolsBrowser::Options sound_at_once{"", "1000,860", "no-user-gesture-required"};

const std::string status = "document.getElementById('status').textContent";
// Conditions looked at while the page may still be loading.
const std::string loaded = "window.mode13Stats && document.getElementById('status')";
const std::string keys = "window.mode13Stats.keys";
// The run has started and gone a little way.
const std::string running = "window.mode13Stats && window.mode13Stats.virtual > 0.2";

// What `expression` gives once every timer the page has set to fire within `ms` has fired.
json after(DevToolsBrowser& browser, int ms, const std::string& expression) {
  return browser.evaluate("new Promise((r) => setTimeout(r, " + std::to_string(ms) +
                          ")).then(() => " + expression + ")");
}

// The centre of the element `selector`, in CSS pixels.
std::pair<double, double> centre_of(DevToolsBrowser& browser, const std::string& selector) {
  const json c = browser.evaluate("(() => { const r = document.querySelector('" + selector +
                                  "').getBoundingClientRect(); "
                                  "return [r.left + r.width / 2, r.top + r.height / 2]; })()");
  return {c.at(0).get<double>(), c.at(1).get<double>()};
}

using PageControls = web_test::BuiltPageTest;

TEST_F(PageControls, AnImageThatCannotPlayKeepsItsErrorShownWhileTheBuiltInIntroPlays) {
  write("fixture/intro.bin", image::make_test_card_image());
  write("fixture/short.bin", std::string(100, 'x'));
  test_support::LoopbackServer server({web_test::page_dir, dir_ / "fixture"});
  // Another origin (another port), which sends no CORS header.
  test_support::LoopbackServer elsewhere({dir_ / "fixture"});
  const std::string foreign = elsewhere.url("intro.bin");
  const std::string built_in = "; playing the built-in intro";
  const struct {
    std::string image;
    std::string says;  // the status, or its beginning when it ends in `built_in`
  } cases[] = {
      {"intro.bin", "intro.bin"},  // one that plays, for contrast
      {"missing.bin", "missing.bin: 404 Not Found"},
      {"short.bin", "short.bin: 100 bytes; an intro image is exactly " +
                        std::to_string(image::image_size) + " bytes"},
      {foreign, foreign + ": cannot be fetched"},
  };
  DevToolsBrowser browser(dir_ / "profile", dir_ / "chromium.log", sound_at_once);
  for (const auto& c : cases) {
    browser.open(server.url("index.html?image=" + c.image));
    ASSERT_TRUE(browser.wait_until(running)) << c.image << ": the run did not start";
    const std::string shown = browser.evaluate(status).get<std::string>();
    if (c.image == "intro.bin") {
      EXPECT_EQ(shown, c.says);
    } else {
      EXPECT_TRUE(shown.starts_with(c.says) && shown.ends_with(built_in))
          << c.image << " says: " << shown;
    }
  }
}

TEST_F(PageControls, TheGestureThatStartsTheSoundGivesTheIntroNoKey) {
  test_support::LoopbackServer server({web_test::page_dir});
  DevToolsBrowser browser(dir_ / "profile", dir_ / "chromium.log", gesture_first);
  for (const std::string gesture : {"a key", "a click on the button", "a click beside it"}) {
    browser.open(server.url("index.html?stats"));
    ASSERT_TRUE(browser.wait_until(loaded + " && !document.getElementById('overlay').hidden"))
        << "no overlay asked for a gesture";
    if (gesture == "a key") {
      browser.key("KeyA", "a", 65);
    } else {
      const auto [x, y] = centre_of(browser, "#start");
      browser.click(gesture == "a click on the button" ? x : 20, y);
    }
    ASSERT_TRUE(browser.wait_until(running)) << gesture << " did not start the intro";
    EXPECT_TRUE(browser.wait_until("window.mode13Stats.played > 0")) << gesture << ": no sound";
    EXPECT_EQ(browser.evaluate(keys), 0) << gesture << " reached the intro";
    // Once it runs, a key is the intro's.
    browser.key("KeyB", "b", 66);
    EXPECT_TRUE(browser.wait_until(keys + " === 1")) << gesture;
  }
}

TEST_F(PageControls, ADoubleClickOnThePictureIsFullScreenAndNoKeyWhileAClickIsSpace) {
  test_support::LoopbackServer server({web_test::page_dir});
  DevToolsBrowser browser(dir_ / "profile", dir_ / "chromium.log", sound_at_once);
  browser.open(server.url("index.html"));
  ASSERT_TRUE(browser.wait_until(running));
  const auto [x, y] = centre_of(browser, "#screen");
  browser.click(x, y, 2);
  EXPECT_TRUE(browser.wait_until("document.fullscreenElement !== null")) << "no full screen";
  // Its first click's Space, had it one, would have come before a second passes.
  EXPECT_EQ(after(browser, 1'000, keys), 0) << "the double click reached the intro";
  browser.click(x, y, 1);
  EXPECT_TRUE(browser.wait_until(keys + " === 1")) << "a click on the picture is no Space";
}

TEST_F(PageControls, SpaceOrEnterOnAFocusedControlWorksItAndIsNoKey) {
  test_support::LoopbackServer server({web_test::page_dir});
  DevToolsBrowser browser(dir_ / "profile", dir_ / "chromium.log", sound_at_once);
  browser.open(server.url("index.html"));
  ASSERT_TRUE(browser.wait_until(running));
  const std::string mute = "document.getElementById('mute').textContent";
  const auto [x, y] = centre_of(browser, "#mute");
  browser.click(x, y);  // the button has the focus now
  EXPECT_EQ(browser.evaluate(mute), "Unmute");
  browser.key("Space", " ", 32);
  EXPECT_TRUE(browser.wait_until(mute + " === 'Mute'"));
  browser.key("Enter", "Enter", 13);
  EXPECT_TRUE(browser.wait_until(mute + " === 'Unmute'"));
  EXPECT_EQ(browser.evaluate(keys), 0) << "a key that worked a button reached the intro";
  browser.key("KeyA", "a", 65);  // any other key is the intro's, focus or not
  EXPECT_TRUE(browser.wait_until(keys + " === 1"));
}

TEST_F(PageControls, OnAPhoneEveryControlIsInsideTheViewportAndTheHintSaysAnyKeyEndsTheIntro) {
  test_support::LoopbackServer server({web_test::page_dir});
  DevToolsBrowser browser(dir_ / "profile", dir_ / "chromium.log",
                          {"", "390,844", "no-user-gesture-required"});
  browser.open("about:blank");
  browser.emulate_phone(390, 844);
  browser.navigate(server.url("index.html"));
  ASSERT_TRUE(browser.wait_until(loaded + " && " + status + " === 'built-in intro'"));
  const json page = browser.evaluate(R"((() => {
    const box = (e) => { const r = e.getBoundingClientRect();
                         return [r.left, r.top, r.right, r.bottom]; };
    const controls = {};
    for (const s of ['#about h1', '#hint', 'label.button', '#mute', '#volume', '#speaker',
                     '#fullscreen', '#status', '#screen'])
      controls[s] = box(document.querySelector(s));
    return { width: innerWidth, height: innerHeight, controls,
             hint: document.getElementById('hint').textContent };
  })())");
  // A page wider than the phone's screen widens the viewport too (a phone's browser zooms out).
  EXPECT_EQ(page.at("width"), 390) << page.dump();
  EXPECT_EQ(page.at("height"), 844) << page.dump();
  for (const auto& [name, b] : page.at("controls").items()) {
    const double left = b[0], top = b[1], right = b[2], bottom = b[3];
    EXPECT_GT(right - left, 0) << name;
    EXPECT_GT(bottom - top, 0) << name;
    EXPECT_TRUE(left >= 0 && top >= 0 && right <= 390 && bottom <= 844)
        << name << " lies outside the viewport: " << b.dump();
  }
  const auto& screen = page.at("controls").at("#screen");
  EXPECT_GE(screen[2].get<double>() - screen[0].get<double>(), 320) << "the picture is too small";
  const std::string hint = page.at("hint").get<std::string>();
  EXPECT_NE(hint.find("Any key ends the intro"), std::string::npos) << hint;
}

TEST_F(PageControls, TheSpeakerControlChoosesTheModelAndF9StepsToTheNextWithNoKey) {
  test_support::LoopbackServer server({web_test::page_dir});
  DevToolsBrowser browser(dir_ / "profile", dir_ / "chromium.log", sound_at_once);
  const std::string chosen =
      "(() => { const s = document.getElementById('speaker'); "
      "return s.options[s.selectedIndex].text; })()";
  const std::string names =
      "[...document.getElementById('speaker').options].map((o) => o.text).join(' ')";
  browser.open(server.url("index.html?stats&speaker=piezo"));
  ASSERT_TRUE(browser.wait_until(running));
  EXPECT_EQ(browser.evaluate(names), "raw cone piezo lineout filtered");
  EXPECT_EQ(browser.evaluate(chosen), "piezo");
  // F9 steps to the next model, round to the first, and is no key of the intro's.
  for (const char* next : {"lineout", "filtered", "raw", "cone"}) {
    browser.key("F9", "F9", 120);
    EXPECT_TRUE(browser.wait_until(chosen + " === '" + next + "'")) << next;
  }
  EXPECT_EQ(after(browser, 300, keys), 0) << "F9 reached the intro";
  // A choice in the control, as a user makes it, while the run goes on.
  browser.evaluate(
      "(() => { const s = document.getElementById('speaker'); s.value = '3'; "
      "s.dispatchEvent(new Event('change')); })()");
  const double before = browser.evaluate("window.mode13Stats.virtual").get<double>();
  EXPECT_TRUE(browser.wait_until("window.mode13Stats.virtual > " + std::to_string(before + 0.3)))
      << "the run stopped after the change";
  EXPECT_EQ(browser.evaluate(chosen), "lineout");
  // With the default, and with a name the page does not know, said in the status.
  browser.open(server.url("index.html"));
  ASSERT_TRUE(browser.wait_until(running));
  EXPECT_EQ(browser.evaluate(chosen), "cone");
  browser.open(server.url("index.html?speaker=loud"));
  ASSERT_TRUE(browser.wait_until(running));
  EXPECT_EQ(browser.evaluate(chosen), "cone");
  EXPECT_EQ(browser.evaluate(status),
            "built-in intro; speaker: \"loud\" is not a speaker model (raw, cone, piezo, "
            "lineout, filtered), the cone heard");
}

TEST_F(PageControls, OpenedFromAFileThePageSaysToServeIt) {
  DevToolsBrowser browser(dir_ / "profile", dir_ / "chromium.log", sound_at_once);
  browser.open("file://" + (web_test::page_dir / "index.html").string());
  ASSERT_TRUE(
      browser.wait_until("document.getElementById('status') && " + status + " !== ''", 10'000))
      << "the status says nothing";
  const std::string shown = browser.evaluate(status).get<std::string>();
  EXPECT_NE(shown.find("open it through a web server, e.g. python3 -m http.server"),
            std::string::npos)
      << shown;
}

}  // namespace
