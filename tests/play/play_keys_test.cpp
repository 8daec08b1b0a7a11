// The play window's host events, in one process on the test's X server: keys reach the BIOS
// buffer as keystrokes, F11 and Alt+Enter toggle full screen, F12 saves a screenshot, and
// closing the window (through SDL or by the window manager) ends the run at once; and a frame
// a host refresh held back is shown.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "formats/png.h"
#include "image/test_card_image.h"
#include "play/play_session.h"
#include "play/play_window.h"
#include "sound/speaker_synth.h"
#include "support/scratch_folder.h"
#include "support/x_server.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the names above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;

SDL_Event key_down(SDL_Scancode key, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = key;
  e.key.keysym.sym = SDL_GetKeyFromScancode(key);
  e.key.keysym.mod = mod;
  return e;
}

// A program that waits, a retrace at a time, until a keystroke is in the BIOS buffer, and
// takes it (INT 16h AH=01h, then AH=00h), as the intro's frame loop does.
std::uint16_t wait_for_key(hw::Bus& bus, int retraces) {
  for (int i = 0; i < retraces; ++i) {
    hw::Registers r;
    r.ax = 0x0100;
    bus.interrupt(0x16, r);
    if (!r.zero) {
      r.ax = 0x0000;
      bus.interrupt(0x16, r);
      return r.ax;
    }
    while ((bus.in8(0x3DA) & 0x08) == 0) {
    }
    while ((bus.in8(0x3DA) & 0x08) != 0) {
    }
  }
  return 0;
}

class PlayKeys : public test_support::ScratchFolderTest {
 protected:
  void SetUp() override {
    if (!test_support::XServer::get().available()) {
      GTEST_SKIP() << test_support::XServer::get().why_not();
    }
    ScratchFolderTest::SetUp();
    old_dir_ = fs::current_path();
    fs::current_path(dir_);  // where F12 saves
    setenv("DISPLAY", test_support::XServer::get().display().c_str(), 1);
    test_support::leak_checks_off();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = std::make_unique<play::PlayWindow>(
        play::PlayWindow::Settings{"mode13 test", view::Aspect::four_by_three, 1, false});
    start_session(nullptr);
  }
  // A session on a run begun afresh, keeping to `clock` (the host's when none).
  void start_session(play::PlayClock* clock) {
    run_.restart(image::make_test_card_image());
    session_.reset();
    session_.emplace(run_, *window_, dir_, nullptr, clock);
    run_.add_sink(*session_);
    run_.set_pacing(*session_);
    run_.set_time_limit(10'000'000'000);
  }
  void TearDown() override {
    if (dir_.empty()) return;  // skipped: no X server
    run_.restart(image::make_test_card_image());
    session_.reset();
    window_.reset();
    SDL_Quit();
    test_support::leak_checks_on();
    fs::current_path(old_dir_);
    ScratchFolderTest::TearDown();
  }

  run::IntroRun run_{image::make_test_card_image()};
  std::unique_ptr<play::PlayWindow> window_;
  std::optional<play::PlaySession> session_;
  fs::path old_dir_;
};

TEST_F(PlayKeys, AKeyPressedInTheWindowIsTheBiosKeystrokeTheProgramReads) {
  SDL_Event e = key_down(SDL_SCANCODE_A, KMOD_LSHIFT);
  SDL_PushEvent(&e);
  std::uint16_t key = 0;
  run_.run([&](hw::Bus& bus) { key = wait_for_key(bus, 100); });
  EXPECT_EQ(key, 0x1E41);  // scan code 1Eh, 'A'
}

TEST_F(PlayKeys, ShiftAloneAndTheWindowKeysAreNoKeystroke) {
  for (const SDL_Event& e :
       {key_down(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT), key_down(SDL_SCANCODE_F11),
        key_down(SDL_SCANCODE_RETURN, KMOD_LALT), key_down(SDL_SCANCODE_F12)}) {
    SDL_Event copy = e;
    SDL_PushEvent(&copy);
  }
  std::uint16_t key = 1;
  run_.run([&](hw::Bus& bus) { key = wait_for_key(bus, 20); });
  EXPECT_EQ(key, 0);
  EXPECT_EQ(run_.machine().keys_buffered(), 0u);
}

TEST_F(PlayKeys, F11AndAltEnterToggleFullScreen) {
  ASSERT_FALSE(window_->fullscreen());
  SDL_Event e = key_down(SDL_SCANCODE_F11);
  SDL_PushEvent(&e);
  run_.run([&](hw::Bus& bus) { wait_for_key(bus, 3); });
  EXPECT_TRUE(window_->fullscreen());
  e = key_down(SDL_SCANCODE_RETURN, KMOD_RALT);
  SDL_PushEvent(&e);
  run_.run([&](hw::Bus& bus) { wait_for_key(bus, 3); });
  EXPECT_FALSE(window_->fullscreen());
}

TEST_F(PlayKeys, F12SavesTheDisplayAndTheViewIntoTheCurrentFolder) {
  SDL_Event e = key_down(SDL_SCANCODE_F12);
  SDL_PushEvent(&e);
  run_.run([&](hw::Bus& bus) { wait_for_key(bus, 3); });
  std::vector<fs::path> raw;
  std::vector<fs::path> view;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("mode13-at-")) {
      (name.ends_with("-view.png") ? view : raw).push_back(entry.path());
    }
  }
  ASSERT_EQ(raw.size(), 1u);
  ASSERT_EQ(view.size(), 1u);
  // The power-on text screen, and its view at 4:3 in the 320 x 240 window.
  const view::IndexedImage display = formats::read_indexed_png(raw[0]);
  EXPECT_EQ(display.width, 720);
  EXPECT_EQ(display.height, 400);
  const formats::RgbImage shown = formats::read_rgb_png(view[0]);
  EXPECT_EQ(shown.width, 320);
  EXPECT_EQ(shown.height, 240);
}

TEST_F(PlayKeys, AroundTheViewTheWindowIsBlack) {
  // A white 720 x 400 screen with square pixels in a 320 x 200 window: a view of 320 x 178,
  // 11 rows of black above and below, drawn over a window that showed white everywhere.
  play::PlayWindow square({"mode13 test", view::Aspect::square, 1, false});
  view::IndexedImage white{320, 200, std::vector<std::uint8_t>(320 * 200, 0), {}};
  white.palette[0] = {255, 255, 255};
  square.set_picture(white);
  square.draw();
  square.show();
  white.width = 720;
  white.height = 400;
  white.pixels.assign(720 * 400, 0);
  square.set_picture(white);
  int w = 0;
  int h = 0;
  square.draw();
  const std::vector<std::uint8_t> rgb = square.read_window(w, h);
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 200);
  const auto at = [&](int x, int y) { return rgb[3 * static_cast<std::size_t>(y * w + x)]; };
  for (const int y : {0, 10, 189, 199}) EXPECT_EQ(at(160, y), 0) << "row " << y;
  for (const int y : {11, 100, 188}) EXPECT_EQ(at(160, y), 255) << "row " << y;
  square.show();
}

TEST_F(PlayKeys, ClosingTheWindowEndsTheRunAtOnce) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  int retraces_run = 0;
  EXPECT_THROW(run_.run([&](hw::Bus& bus) {
    for (;; ++retraces_run) wait_for_key(bus, 1);
  }),
               play::PlayClosed);
  EXPECT_LE(retraces_run, 1);
}

TEST_F(PlayKeys, AWindowTheWindowManagerClosesEndsTheRunAtTheNextRetrace) {
  // The window manager's request, over a connection of its own: it waits unread on the
  // window's connection until the run looks there.
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window_->sdl_window(), &info)) << SDL_GetError();
  ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
  Display* manager = XOpenDisplay(test_support::XServer::get().display().c_str());
  ASSERT_NE(manager, nullptr);
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = info.info.x11.window;
  close.xclient.message_type = XInternAtom(manager, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(manager, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(manager, info.info.x11.window, False, NoEventMask, &close);
  XSync(manager, False);
  XCloseDisplay(manager);
  int retraces_run = 0;
  EXPECT_THROW(run_.run([&](hw::Bus& bus) {
    for (;; ++retraces_run) wait_for_key(bus, 1);
  }),
               play::PlayClosed);
  EXPECT_LE(retraces_run, 2);
}

// The same, drawn through SDL's software renderer so that what the window holds is read back
// as drawn, on any host.
class PlayPresents : public PlayKeys {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    PlayKeys::SetUp();
  }
  void TearDown() override {
    PlayKeys::TearDown();
    SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
  }
};

// Waits for the next retrace and its end, as the intro's wait_retrace does.
void next_retrace(hw::Bus& bus) {
  while ((bus.in8(0x3DA) & 0x08) == 0) {
  }
  while ((bus.in8(0x3DA) & 0x08) != 0) {
  }
}

void set_colour_0(hw::Bus& bus, std::uint8_t red) {
  bus.out8(0x3C8, 0);
  bus.out8(0x3C9, red);
  bus.out8(0x3C9, 0);
  bus.out8(0x3C9, 0);
}

// A wall clock the test drives, which the machine's load cannot disturb: a sleep wakes `late`
// nanoseconds past the moment it was due.
class FakeClock final : public play::PlayClock {
 public:
  std::int64_t now() override { return now_; }
  bool sleep_until(std::int64_t due) override {
    now_ = std::max(now_, due) + late;
    return true;
  }

  std::int64_t late = 0;

 private:
  std::int64_t now_ = 5'000'000'000'123;  // any moment
};

// The same, with the session keeping to a clock of the test's own.
class PlayPresentsOnAClock : public PlayPresents {
 protected:
  void SetUp() override {
    PlayPresents::SetUp();
    if (dir_.empty()) return;  // skipped
    start_session(&clock_);
  }

  FakeClock clock_;
};

TEST_F(PlayPresentsOnAClock, AFrameAHostRefreshHeldBackIsShownAtALaterRetrace) {
  // Thirty times: the whole screen given a colour at one retrace and another at the next, then
  // nothing new for three. Two retraces 14 ms apart often fall in one 60 Hz refresh, and then the
  // second frame waits; the window must show its colour a few retraces later all the same.
  std::vector<std::string> faults;
  int held = 0;
  const auto shows = [&](std::uint8_t red) {
    int width = 0;
    int height = 0;
    const std::vector<std::uint8_t> rgb = window_->read_view(width, height);
    return !rgb.empty() && rgb[0] == pc::Dac::widen(red);
  };
  run_.run([&](hw::Bus& bus) {
    hw::Registers r;
    r.ax = 0x0013;
    bus.interrupt(0x10, r);
    next_retrace(bus);
    for (int k = 0; k < 30; ++k) {
      const auto red = static_cast<std::uint8_t>(2 * k + 1);
      set_colour_0(bus, static_cast<std::uint8_t>(2 * k));
      next_retrace(bus);
      set_colour_0(bus, red);
      next_retrace(bus);
      if (!shows(red)) ++held;
      for (int n = 0; n < 2; ++n) next_retrace(bus);
      if (!shows(red)) faults.push_back("colour " + std::to_string(red) + " never shown");
    }
  });
  EXPECT_TRUE(faults.empty()) << (faults.empty() ? "" : faults.front());
  // Nothing above is shown by chance: the refreshes held some frames back.
  EXPECT_GT(held, 0);
}

// Paces the run by the session and notes, for each retrace, the moment it is due on the test's
// clock, the colour the screen has then and whether the session showed a frame at it.
class ShownFrames final : public run::Pacing {
 public:
  ShownFrames(const pc::Machine& machine, play::PlaySession& session, FakeClock& clock)
      : machine_(machine), session_(session), clock_(clock) {}
  void at_retrace(std::uint64_t frame, pc::Nanoseconds at) override {
    // The session ties the clocks at the first retrace, as it is handed over.
    if (!anchored_) {
      anchored_ = true;
      wall_anchor_ = clock_.now();
      virtual_anchor_ = machine_.now();
    }
    const std::uint64_t shown = session_.stats().frames_shown;
    const std::uint8_t colour = machine_.vga().dac().entry(0).red;
    session_.at_retrace(frame, at);
    retraces.push_back({wall_anchor_ + static_cast<std::int64_t>(machine_.now() - virtual_anchor_),
                        colour, session_.stats().frames_shown > shown});
  }
  void at_moment(pc::Nanoseconds at) override { session_.at_moment(at); }

  struct Retrace {
    std::int64_t due;
    std::uint8_t colour;  // of the whole screen, DAC entry 0's red
    bool shown;
  };
  std::vector<Retrace> retraces;

 private:
  const pc::Machine& machine_;
  play::PlaySession& session_;
  FakeClock& clock_;
  bool anchored_ = false;
  std::int64_t wall_anchor_ = 0;
  pc::Nanoseconds virtual_anchor_ = 0;
};

TEST_F(PlayPresentsOnAClock, ARefreshShowsTheFirstRetraceDueInItHoweverLateTheWakeIs) {
  // Two seconds of retraces, the screen's colour changing at each, the thread waking 5 ms late
  // at every sleep: a frame goes in each host refresh in which a retrace is due and the
  // picture differs from the one shown, at the first such retrace. The refreshes are counted
  // by the moments the retraces are due, not by when the thread woke.
  clock_.late = 5'000'000;
  ShownFrames recorder(run_.machine(), *session_, clock_);
  run_.set_pacing(recorder);
  constexpr int retraces = 140;
  std::size_t graphics_from = 0;  // the first retrace of the loop, the screen all colour 0
  run_.run([&](hw::Bus& bus) {
    hw::Registers r;
    r.ax = 0x0013;
    bus.interrupt(0x10, r);
    next_retrace(bus);
    graphics_from = recorder.retraces.size();
    for (int k = 0; k < retraces; ++k) {
      set_colour_0(bus, static_cast<std::uint8_t>(k % 64));
      next_retrace(bus);
    }
  });
  const int hz = window_->refresh_hz() > 0 ? window_->refresh_hz() : 60;
  const std::int64_t period = 1'000'000'000 / hz;
  // From the first frame shown of the loop on, a frame is told by its colour alone.
  std::optional<ShownFrames::Retrace> last_shown;
  std::size_t checked = 0;
  for (std::size_t n = graphics_from; n < recorder.retraces.size(); ++n) {
    const ShownFrames::Retrace& now = recorder.retraces[n];
    if (last_shown) {
      const bool new_refresh = now.due / period != last_shown->due / period;
      EXPECT_EQ(now.shown, new_refresh && now.colour != last_shown->colour)
          << "retrace " << n << ", " << now.due % period << " ns into its refresh";
      ++checked;
    }
    if (now.shown) last_shown = now;
  }
  EXPECT_GE(checked, static_cast<std::size_t>(retraces) - 2);
  EXPECT_EQ(session_->stats().reanchors, 0u);
}

// Paces the run by the session and notes, as the session gives each retrace back to the run,
// how far the virtual clock is then ahead of the moment the retrace is due on the wall clock.
// The session ties the two clocks at the first retrace, as it is handed over.
class AheadOfTheWallClock final : public run::Pacing {
 public:
  AheadOfTheWallClock(const pc::Machine& machine, play::PlaySession& session)
      : machine_(machine), session_(session) {}
  void at_retrace(std::uint64_t frame, pc::Nanoseconds at) override {
    if (!anchored_) {
      anchored_ = true;
      wall_anchor_ = std::chrono::steady_clock::now();
      virtual_anchor_ = machine_.now();
    }
    session_.at_retrace(frame, at);
    const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now() - wall_anchor_)
                          .count();
    most_ahead =
        std::max(most_ahead, static_cast<std::int64_t>(machine_.now() - virtual_anchor_) - wall);
  }
  void at_moment(pc::Nanoseconds at) override { session_.at_moment(at); }

  std::int64_t most_ahead = 0;

 private:
  const pc::Machine& machine_;
  play::PlaySession& session_;
  bool anchored_ = false;
  std::chrono::steady_clock::time_point wall_anchor_;
  pc::Nanoseconds virtual_anchor_ = 0;
};

TEST_F(PlayPresents, TheRunPassesAtOnceThroughTheRetracesARefreshHasNoRoomFor) {
  // Two seconds of retraces, each with a new colour. The run sleeps until a retrace is due and
  // draws its frame, unless the retrace is due in a host refresh that has shown its frame: that
  // one it runs through at once, a retrace (14.3 ms) ahead of the wall clock, never two. The
  // retraces passed so are those the refreshes have no room for, one in seven at 60 Hz.
  AheadOfTheWallClock recorder(run_.machine(), *session_);
  run_.set_pacing(recorder);
  constexpr int retraces = 140;
  run_.run([&](hw::Bus& bus) {
    hw::Registers r;
    r.ax = 0x0013;
    bus.interrupt(0x10, r);
    for (int k = 0; k < retraces; ++k) {
      set_colour_0(bus, static_cast<std::uint8_t>(k % 64));
      next_retrace(bus);
    }
  });
  const play::PlayStats stats = session_->stats();
  ASSERT_EQ(stats.reanchors, 0u) << "the host stalled";
  // A late wake only puts the run behind.
  EXPECT_LT(recorder.most_ahead, 16'000'000) << "run through more than one retrace ahead";
  const int hz = window_->refresh_hz() > 0 ? window_->refresh_hz() : 60;
  // The emulated display's 70.086 Hz.
  const double retrace_hz = static_cast<double>(pc::timing::dot_clock_hz) /
                            (800.0 * static_cast<double>(pc::timing::lines_per_frame));
  const double room = 1.0 - std::min(1.0, hz / retrace_hz);
  EXPECT_GE(static_cast<double>(stats.passed), retraces * room / 2);
  EXPECT_LE(static_cast<double>(stats.passed), retraces * room * 3 / 2);
  EXPECT_GE(stats.frames_shown, static_cast<std::uint64_t>(retraces * (1.0 - room)) / 2);
}

// The run's samples, as a WAV file or the audio device would take them.
class HeardSamples final : public run::Sink {
 public:
  Takes takes() const override { return {.samples = true}; }
  void on_samples(const run::Samples& s) override {
    samples.insert(samples.end(), s.values.begin(), s.values.end());
  }
  std::vector<float> samples;
};

// The tune's A for `retraces` retraces, F9 pushed into the window's events at retrace
// `press_at` (none when negative), then silence.
void tone_with_f9(hw::Bus& bus, int retraces, int press_at) {
  bus.out8(0x43, 0xB6);
  bus.out8(0x42, 2'711 & 0xFF);
  bus.out8(0x42, 2'711 >> 8);
  bus.out8(0x61, static_cast<std::uint8_t>(bus.in8(0x61) | 3));
  for (int i = 0; i < retraces; ++i) {
    if (i == press_at) {
      SDL_Event f9 = key_down(SDL_SCANCODE_F9);
      SDL_PushEvent(&f9);
    }
    next_retrace(bus);
  }
  bus.out8(0x61, static_cast<std::uint8_t>(bus.in8(0x61) & 0xFC));
  for (int i = 0; i < 4; ++i) next_retrace(bus);
}

// The samples of the same program run headless, as render runs it: stepping the model at
// `steps` (the retraces' moments), or never.
std::vector<float> heard_headless(sound::SpeakerModel model,
                                  const std::set<pc::Nanoseconds>& steps) {
  run::IntroRun run(image::make_test_card_image());
  HeardSamples heard;
  run.add_sink(heard);
  run.hear_speaker(model);
  run.step_speaker_model_at(steps);
  run.set_time_limit(10'000'000'000);
  run.run([](hw::Bus& bus) { tone_with_f9(bus, 60, -1); });
  return heard.samples;
}

double largest_step(const std::vector<float>& s, std::size_t from, std::size_t to) {
  double step = 0;
  for (std::size_t n = from + 1; n < to && n < s.size(); ++n) {
    step = std::max(step, std::abs(double{s[n]} - s[n - 1]));
  }
  return step;
}

TEST_F(PlayPresentsOnAClock, F9StepsTheSpeakerModelAtARetraceAsRendersScriptedStepDoes) {
  HeardSamples heard;
  run_.add_sink(heard);
  run_.hear_speaker(sound::SpeakerModel::cone, run::SpeakerSteps::by_hand);
  run_.run([](hw::Bus& bus) { tone_with_f9(bus, 60, 20); });
  EXPECT_EQ(run_.speaker_model(), sound::SpeakerModel::piezo);
  // Where play's sound left the cone's: the moment of a retrace, after the one F9 came at.
  const std::vector<float> cone = heard_headless(sound::SpeakerModel::cone, {});
  ASSERT_EQ(heard.samples.size(), cone.size());
  std::size_t from = 0;
  while (from < cone.size() && heard.samples[from] == cone[from]) ++from;
  ASSERT_LT(from, cone.size());
  std::optional<std::uint64_t> retrace;
  for (std::uint64_t r = 0; pc::timing::retrace_start(r) < 2'000'000'000; ++r) {
    if (sound::SpeakerSynth::samples_in(pc::timing::retrace_start(r)) == from) retrace = r;
  }
  ASSERT_TRUE(retrace.has_value()) << "sample " << from << " is no retrace's";
  EXPECT_GT(from, 20 * 685u);
  EXPECT_LT(from, 24 * 685u);
  // A render that steps there gives the same samples, sample for sample.
  EXPECT_EQ(heard_headless(sound::SpeakerModel::cone, {pc::timing::retrace_start(*retrace)}),
            heard.samples);
  // And the fade makes no step larger than the tone's own, through either model.
  const std::vector<float> piezo = heard_headless(sound::SpeakerModel::piezo, {});
  const double own = std::max(largest_step(cone, from - 2'000, from + 2'000),
                              largest_step(piezo, from - 2'000, from + 2'000));
  EXPECT_LE(largest_step(heard.samples, from - 10, from + 490), own);
}

}  // namespace
