// A watching play's session, in one process on the test's X server, fed builds by a feed of the
// test's own and kept to a clock of the test's own: a good build ends the run with the new image,
// the moment reached and the keystrokes given; a bad one counts its problems in the window's
// title, as a window manager reads it, and the run goes on; a run resumed at a moment is replayed
// to it unseen and unpaced.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/test_card_image.h"
#include "play/image_feed.h"
#include "play/play_session.h"
#include "play/play_window.h"
#include "support/scratch_folder.h"
#include "support/x_server.h"
#include "support/x_window_title.h"

namespace {

// Waits `retraces` retraces, as the intro's frame loop does between its passes.
void wait_retraces(hw::Bus& bus, int retraces) {
  for (int i = 0; i < retraces; ++i) {
    while ((bus.in8(0x3DA) & 0x08) == 0) {
    }
    while ((bus.in8(0x3DA) & 0x08) != 0) {
    }
  }
}

// Gives the builds of a list, one at each of the looks it names.
class ListedFeed final : public play::ImageFeed {
 public:
  struct Given {
    int look;
    Build build;
  };
  explicit ListedFeed(std::vector<Given> builds) : builds_(std::move(builds)) {}
  std::optional<Build> poll(std::int64_t /*host_ns*/) override {
    ++looks_;
    for (const Given& given : builds_) {
      if (given.look == looks_) return given.build;
    }
    return std::nullopt;
  }
  int looks() const { return looks_; }

 private:
  std::vector<Given> builds_;
  int looks_ = 0;
};

// Wakes at once at every moment it is asked to sleep until, and counts them.
class CountingClock final : public play::PlayClock {
 public:
  std::int64_t now() override { return now_; }
  bool sleep_until(std::int64_t due) override {
    now_ = std::max(now_, due);
    ++sleeps;
    return true;
  }
  int sleeps = 0;

 private:
  std::int64_t now_ = 7'000'000'000'000;
};

class PlayFeed : public test_support::ScratchFolderTest {
 protected:
  void SetUp() override {
    if (!test_support::XServer::get().available()) {
      GTEST_SKIP() << test_support::XServer::get().why_not();
    }
    ScratchFolderTest::SetUp();
    setenv("DISPLAY", test_support::XServer::get().display().c_str(), 1);
    test_support::leak_checks_off();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = std::make_unique<play::PlayWindow>(
        play::PlayWindow::Settings{title_, view::Aspect::four_by_three, 1, false});
    session_.emplace(run_, *window_, dir_, nullptr, &clock_);
    run_.add_sink(*session_);
    run_.set_pacing(*session_);
    run_.set_time_limit(100'000'000'000);
  }
  void TearDown() override {
    if (dir_.empty()) return;  // skipped: no X server
    run_.restart(image::make_test_card_image());
    session_.reset();
    window_.reset();
    SDL_Quit();
    test_support::leak_checks_on();
    ScratchFolderTest::TearDown();
  }

  bool server_titles(const std::string& title) const {
    for (const std::string& t :
         test_support::x_window_titles(test_support::XServer::get().display())) {
      if (t == title) return true;
    }
    return false;
  }

  const std::string title_ = "mode13 - feed test";
  CountingClock clock_;
  run::IntroRun run_{image::make_test_card_image()};
  std::unique_ptr<play::PlayWindow> window_;
  std::optional<play::PlaySession> session_;
};

TEST_F(PlayFeed, AGoodBuildEndsTheRunWithTheNewImageTheMomentAndTheKeystrokesGiven) {
  const std::vector<std::uint8_t> built(image::image_size, 0x5A);
  ListedFeed feed({{30, {built, 0}}});
  session_->watch(&feed, title_);
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = SDL_SCANCODE_Q;
  e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_SCANCODE_Q);
  SDL_PushEvent(&e);
  std::optional<play::ImageReplaced> replaced;
  try {
    run_.run([&](hw::Bus& bus) { wait_retraces(bus, 1000); });
  } catch (play::ImageReplaced& r) {
    replaced = std::move(r);
  }
  ASSERT_TRUE(replaced.has_value()) << "the run went on past the build";
  EXPECT_EQ(replaced->image, built);
  EXPECT_EQ(replaced->at, run_.now());
  EXPECT_GT(replaced->at, 0u);
  ASSERT_EQ(replaced->keys.size(), 1u);
  EXPECT_LE(replaced->keys[0].first, replaced->at);
  EXPECT_EQ(replaced->keys[0].second.scan, 0x10);  // Q
  EXPECT_EQ(replaced->keys[0].second.ascii, 'q');
  EXPECT_EQ(feed.looks(), 30);
}

TEST_F(PlayFeed, ABadBuildCountsItsProblemsInTheTitleAndTheRunGoesOnUntilAGoodOne) {
  ListedFeed feed({{5, {std::nullopt, 2}}, {20, {std::nullopt, 1}}});
  session_->watch(&feed, title_);
  run_.run([&](hw::Bus& bus) { wait_retraces(bus, 10); });
  const std::string two = title_ + " \u2014 2 problems \u2014 see the terminal";
  EXPECT_EQ(SDL_GetWindowTitle(window_->sdl_window()), two);
  EXPECT_TRUE(server_titles(two));
  run_.restart(image::make_test_card_image());
  run_.add_sink(*session_);
  run_.set_pacing(*session_);
  run_.run([&](hw::Bus& bus) { wait_retraces(bus, 30); });
  EXPECT_TRUE(server_titles(title_ + " \u2014 1 problem \u2014 see the terminal"));

  // The next good build clears it.
  ListedFeed good({{1, {std::vector<std::uint8_t>(image::image_size), 0}}});
  session_->watch(&good, title_);
  run_.restart(image::make_test_card_image());
  run_.add_sink(*session_);
  run_.set_pacing(*session_);
  EXPECT_THROW(run_.run([&](hw::Bus& bus) { wait_retraces(bus, 30); }), play::ImageReplaced);
  EXPECT_TRUE(server_titles(title_));
}

TEST_F(PlayFeed, AResumedRunIsReplayedUnseenAndUnpacedToItsMoment) {
  // One second in: 70 retraces (at 70.086 Hz, the first at 14.3 ms) before it, 70 after.
  session_->resume_at(1'000'000'000, {});
  run_.run([&](hw::Bus& bus) { wait_retraces(bus, 140); });
  const play::PlayStats stats = session_->stats();
  EXPECT_EQ(stats.replayed, 70u);
  EXPECT_GE(stats.retraces, 140u);
  // The clock was slept on only from the moment on (at most once a retrace, less the ones a
  // 60 Hz refresh has no room for), and the window shown nothing before it.
  EXPECT_LE(clock_.sleeps, 71);
  EXPECT_GE(clock_.sleeps, 50);
  EXPECT_LE(stats.frames_shown, 71u);
}

}  // namespace
