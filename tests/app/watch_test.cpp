// The author's loop end to end: play and render with --watch on a manifest whose files the test
// changes on disk as an editor saves them (a temporary file renamed over the old one). Each good
// save plays at once; a save that breaks the manifest leaves the last good picture playing, its
// diagnostics on the terminal and its count in the window's title; the next good save mends it.
// What the window shows is read back as the window tests do: play's snapshots of the window at
// virtual moments, each held against render's snapshot of the same image at the same moment.
// The waits are polls with a generous limit, never fixed sleeps; the one figure about the wall
// clock, how soon a save is on the screen, is measured and printed.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <ranges>
#include <string>
#include <vector>

#include "formats/png.h"
#include "support/child_process.h"
#include "support/mode13_command.h"
#include "support/scratch_folder.h"
#include "support/x_server.h"
#include "support/x_window_title.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using test_support::mode13_binary;
using test_support::slurp;

constexpr auto patience = std::chrono::seconds(60);

const std::string manifest_text =
    "script = \"script.txt\"\n"
    "[transitions]\n"
    "start = \"start_none\"\n"
    "picture = \"wipe_instant\"\n"
    "exit = \"wipe_instant\"\n"
    "[[picture.colours]]\n"
    "first = 15\n"
    "rgb = [63, 63, 63]\n"
    "[scroller]\n"
    "speed = 8\n"
    "band_y = 80\n"
    "colour_map = { fill = 15 }\n";
// A key the manifest does not know: build names the nearest one it does.
const std::string broken_manifest_text = "scrpt = \"script.txt\"\n";

std::string script_of(char letter) {
  return std::string(40, letter) + " [END]";
}

class Watch : public test_support::ScratchFolderTest {
 protected:
  void SetUp() override {
    if (!test_support::XServer::get().available()) {
      GTEST_SKIP() << test_support::XServer::get().why_not();
    }
    ScratchFolderTest::SetUp();
  }

  std::vector<std::string> play_env() const {
    return {"DISPLAY=" + test_support::XServer::get().display(), "SDL_AUDIODRIVER=dummy",
            "WAYLAND_DISPLAY=", "ASAN_OPTIONS=detect_leaks=0"};
  }

  // Saves `text` as `name` of the watched folder the way many editors do: written to a
  // temporary file beside it, then renamed over it.
  void save(const std::string& name, const std::string& text) const {
    const fs::path temporary = write("live/." + name + ".tmp", text);
    fs::rename(temporary, dir_ / "live" / name);
  }

  // What render's snapshot of the image of these sources shows at `moment` (its stem).
  view::IndexedImage rendered(char letter, const std::string& moments, const std::string& stem) {
    const std::string name(1, letter);
    write(name + "/intro.toml", manifest_text);
    write(name + "/script.txt", script_of(letter));
    const test_support::CommandResult build =
        test_support::mode13("build " + (dir_ / name / "intro.toml").string() + " -o " +
                             (dir_ / name / "i.bin").string());
    EXPECT_EQ(build.code, 0) << build.output;
    const test_support::CommandResult render = test_support::mode13(
        "render " + (dir_ / name / "i.bin").string() + " --key-at 30 --snap-at " + moments +
        " --out " + (dir_ / name / "shots").string());
    EXPECT_EQ(render.code, 0) << render.output;
    return formats::read_indexed_png(dir_ / name / "shots" / (stem + ".png"));
  }

  fs::path shot(const std::string& stem) const { return dir_ / "shots" / (stem + "-window.png"); }

  // Removes the window's snapshots so far, so that a new one is seen when it comes.
  void clear_shots() const {
    for (const auto& entry : fs::directory_iterator(dir_ / "shots")) fs::remove(entry.path());
  }

  bool titled(const std::string& part) const {
    for (const std::string& title :
         test_support::x_window_titles(test_support::XServer::get().display())) {
      if (title.starts_with("mode13 - ") && title.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

// How many display pixels the window shows in another colour than the display has; the window
// is the display scaled up whole (square pixels, twice the size).
int mismatches(const view::IndexedImage& display, const formats::RgbImage& window) {
  int wrong = 0;
  for (int y = 0; y < display.height; ++y) {
    for (int x = 0; x < display.width; ++x) {
      const view::Rgb8& want =
          display.palette[display.pixels[static_cast<std::size_t>(y * display.width + x)]];
      const int wx = (2 * x + 1) * window.width / (2 * display.width);
      const int wy = (2 * y + 1) * window.height / (2 * display.height);
      const std::uint8_t* got =
          &window.rgb[3 * (static_cast<std::size_t>(wy) * static_cast<std::size_t>(window.width) +
                           static_cast<std::size_t>(wx))];
      if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) ++wrong;
    }
  }
  return wrong;
}

TEST_F(Watch, PlayShowsEachGoodSaveAndKeepsTheLastGoodPictureThroughABadOne) {
  const std::string moments = "0.5,3";
  const view::IndexedImage a_early = rendered('A', moments, "at-000500000us");
  const view::IndexedImage b_early = rendered('B', moments, "at-000500000us");
  const view::IndexedImage b_late = formats::read_indexed_png(dir_ / "B/shots/at-003000000us.png");
  const view::IndexedImage c_early = rendered('C', moments, "at-000500000us");
  ASSERT_GT(std::ranges::count_if(std::views::iota(std::size_t{0}, a_early.pixels.size()),
                                  [&](std::size_t k) {
                                    return a_early.palette[a_early.pixels[k]] !=
                                           b_early.palette[b_early.pixels[k]];
                                  }),
            100)
      << "the two texts must look different at the moment compared";

  write("live/intro.toml", manifest_text);
  write("live/script.txt", script_of('A'));
  fs::create_directories(dir_ / "shots");
  test_support::ChildProcess play({mode13_binary(), "play", (dir_ / "live/intro.toml").string(),
                                   "--watch", "--mute", "--aspect", "square", "--scale", "2",
                                   "--snap-at", moments, "--out", (dir_ / "shots").string()},
                                  play_env(), dir_ / "play.log");
  ASSERT_TRUE(play.started());
  const std::string early = "at-000500000us";
  const std::string late = "at-003000000us";
  ASSERT_TRUE(play.wait_until([&] { return fs::exists(shot(early)); }, patience))
      << slurp(dir_ / "play.log");
  EXPECT_EQ(mismatches(a_early, formats::read_rgb_png(shot(early))), 0);

  // A good save: the new text is on the screen at once.
  clear_shots();
  save("script.txt", script_of('B'));
  const auto saved = std::chrono::steady_clock::now();
  ASSERT_TRUE(play.wait_until([&] { return fs::exists(shot(early)); }, patience))
      << slurp(dir_ / "play.log");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - saved).count();
  // The moment of the snapshot is 0.5 s into the new run: what remains is the save's own way
  // to the screen (the watch, the quiet time that gathers saves, the build).
  std::cout << "save to screen: " << seconds - 0.5 << " s (the snapshot 0.5 s into the new run, "
            << seconds << " s after the save)\n";
  RecordProperty("save_to_screen_ms", static_cast<int>((seconds - 0.5) * 1000));
  EXPECT_EQ(mismatches(b_early, formats::read_rgb_png(shot(early))), 0);
  EXPECT_FALSE(titled("problem"));

  // A save that breaks the manifest: the last good image plays on to its later moment, the
  // window's title counts the problem, and the terminal has build's line for it.
  clear_shots();
  save("intro.toml", broken_manifest_text);
  ASSERT_TRUE(play.wait_until(
      [&] { return slurp(dir_ / "play.log").find("did you mean script?") != std::string::npos; },
      patience))
      << slurp(dir_ / "play.log");
  EXPECT_NE(slurp(dir_ / "play.log")
                .find("intro.toml:1:9: error: scrpt: no such key; did you mean script?"),
            std::string::npos)
      << slurp(dir_ / "play.log");
  EXPECT_TRUE(
      play.wait_until([&] { return titled("1 problem \u2014 see the terminal"); }, patience));
  ASSERT_TRUE(play.wait_until([&] { return fs::exists(shot(late)); }, patience))
      << slurp(dir_ / "play.log");
  EXPECT_EQ(mismatches(b_late, formats::read_rgb_png(shot(late))), 0);
  EXPECT_FALSE(fs::exists(shot(early))) << "the run started again";

  // Mended: the next image plays, and the title no longer counts problems.
  clear_shots();
  save("script.txt", script_of('C'));
  save("intro.toml", manifest_text);
  ASSERT_TRUE(play.wait_until([&] { return fs::exists(shot(early)); }, patience))
      << slurp(dir_ / "play.log");
  EXPECT_EQ(mismatches(c_early, formats::read_rgb_png(shot(early))), 0);
  EXPECT_TRUE(play.wait_until([&] { return !titled("problem"); }, patience));

  play.signal(SIGINT);
  EXPECT_EQ(play.wait(patience), 0) << slurp(dir_ / "play.log");
}

TEST_F(Watch, ResumePlaysTheNewImageFromTheMomentTheOldOneHadReached) {
  const std::string moments = "0.5,2.5";
  const view::IndexedImage a_early = rendered('A', moments, "at-000500000us");
  rendered('B', moments, "at-000500000us");
  const view::IndexedImage b_late = formats::read_indexed_png(dir_ / "B/shots/at-002500000us.png");
  write("live/intro.toml", manifest_text);
  write("live/script.txt", script_of('A'));
  fs::create_directories(dir_ / "shots");
  test_support::ChildProcess play(
      {mode13_binary(), "play", (dir_ / "live/intro.toml").string(), "--watch=resume", "--mute",
       "--stats", "--aspect", "square", "--scale", "2", "--snap-at", moments, "--out",
       (dir_ / "shots").string()},
      play_env(), dir_ / "play.log");
  ASSERT_TRUE(play.started());
  ASSERT_TRUE(play.wait_until([&] { return fs::exists(shot("at-000500000us")); }, patience))
      << slurp(dir_ / "play.log");
  EXPECT_EQ(mismatches(a_early, formats::read_rgb_png(shot("at-000500000us"))), 0);
  clear_shots();
  save("script.txt", script_of('B'));
  // The new image, replayed to where the old one was, shows at 2.5 s what it shows at 2.5 s
  // from the start; its earlier moment is not shown again.
  ASSERT_TRUE(play.wait_until([&] { return fs::exists(shot("at-002500000us")); }, patience))
      << slurp(dir_ / "play.log");
  EXPECT_EQ(mismatches(b_late, formats::read_rgb_png(shot("at-002500000us"))), 0);
  EXPECT_FALSE(fs::exists(shot("at-000500000us")));
  play.signal(SIGINT);
  EXPECT_EQ(play.wait(patience), 0) << slurp(dir_ / "play.log");
  // It was replayed, not played again from the start: the retraces up to the moment it
  // resumed at ran unseen, one every 1 / 70.086 s.
  const std::string log = slurp(dir_ / "play.log");
  const std::size_t resumed = log.find("playing it from ");
  const std::size_t counted = log.find("the run resumed after ");
  ASSERT_NE(resumed, std::string::npos) << log;
  ASSERT_NE(counted, std::string::npos) << log;
  const double from = std::stod(log.substr(resumed + 16));
  const unsigned long replayed = std::stoul(log.substr(counted + 22));
  EXPECT_GT(from, 0.5) << log;
  EXPECT_NEAR(static_cast<double>(replayed), from * 70.086, 1.5) << log;
}

TEST_F(Watch, RenderWritesItsSnapshotsAgainOnEachGoodSave) {
  const std::string moments = "0.5";
  const std::string stem = "at-000500000us";
  const view::IndexedImage a = rendered('A', moments, stem);
  const view::IndexedImage b = rendered('B', moments, stem);
  const view::IndexedImage c = rendered('C', moments, stem);
  write("live/intro.toml", manifest_text);
  write("live/script.txt", script_of('A'));
  test_support::ChildProcess render(
      {mode13_binary(), "render", (dir_ / "live/intro.toml").string(), "--watch", "--key-at", "30",
       "--snap-at", moments, "--out", (dir_ / "shots").string()},
      {}, dir_ / "render.log");
  ASSERT_TRUE(render.started());
  const fs::path file = dir_ / "shots" / (stem + ".png");
  const auto shows = [&](const view::IndexedImage& want) {
    return [&, want] {
      if (!fs::exists(file)) return false;
      const view::IndexedImage got = formats::read_indexed_png(file);
      return got.pixels == want.pixels && got.palette == want.palette;
    };
  };
  ASSERT_TRUE(render.wait_until(shows(a), patience)) << slurp(dir_ / "render.log");
  save("script.txt", script_of('B'));
  ASSERT_TRUE(render.wait_until(shows(b), patience)) << slurp(dir_ / "render.log");
  save("intro.toml", broken_manifest_text);
  ASSERT_TRUE(render.wait_until(
      [&] { return slurp(dir_ / "render.log").find("did you mean script?") != std::string::npos; },
      patience))
      << slurp(dir_ / "render.log");
  EXPECT_TRUE(shows(b)()) << "a bad build leaves the last good snapshots";
  save("script.txt", script_of('C'));
  save("intro.toml", manifest_text);
  ASSERT_TRUE(render.wait_until(shows(c), patience)) << slurp(dir_ / "render.log");
  render.signal(SIGINT);
  EXPECT_EQ(render.wait(patience), 0) << slurp(dir_ / "render.log");
}

TEST_F(Watch, NeedsAManifest) {
  write("i.bin", std::string(128'474, '\0'));
  for (const char* command : {"play", "render"}) {
    const test_support::CommandResult result =
        test_support::mode13(std::string(command) + " " + (dir_ / "i.bin").string() + " --watch");
    EXPECT_EQ(result.code, 2) << command;
    EXPECT_NE(result.output.find("--watch needs a manifest"), std::string::npos)
        << command << ": " << result.output;
  }
  const test_support::CommandResult odd =
      test_support::mode13("play " + (dir_ / "intro.toml").string() + " --watch=sometimes");
  EXPECT_EQ(odd.code, 2) << odd.output;
}

}  // namespace
