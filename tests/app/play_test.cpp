// mode13 play end to end: in a window on an X server of its own (Xvfb), scripted with --key-at
// and --snap-at; without a display; closed with Ctrl+C.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "formats/png.h"
#include "image/test_card_image.h"
#include "support/mode13_command.h"
#include "support/x_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using test_support::mode13_binary;
using test_support::slurp;

// A child process with its own environment; stdout and stderr go to `log`.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        const fs::path& log) {
    // The additions take the place of variables of the same name; a later one wins.
    std::vector<std::string> environment;
    const auto name_of = [](const std::string& e) { return e.substr(0, e.find('=')); };
    const auto replaced = [&](const std::string& e, std::size_t from) {
      for (std::size_t i = from; i < env.size(); ++i) {
        if (name_of(env[i]) == name_of(e)) return true;
      }
      return false;
    };
    for (char** e = environ; *e != nullptr; ++e) {
      if (!replaced(*e, 0)) environment.emplace_back(*e);
    }
    for (std::size_t i = 0; i < env.size(); ++i) {
      if (!replaced(env[i], i + 1)) environment.push_back(env[i]);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  // Whether `file` appears within `limit` while the child runs.
  bool wait_for_file(const fs::path& file, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (fs::exists(file)) return true;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        done_ = true;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void signal(int number) const { kill(pid_, number); }
  // The exit code, or -1 when the child did not exit by itself within `limit`.
  int wait(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        done_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  bool done_ = false;
};

class Play : public test_support::ScratchFolderTest {
 protected:
  // The environment of a play: the test's X server, SDL's silent audio driver, and no leak
  // report at exit (SDL unloads the X libraries it loaded, whose allocations LeakSanitizer then
  // cannot name; the rest of the suite checks for leaks).
  std::vector<std::string> play_env() const {
    return {"DISPLAY=" + test_support::XServer::get().display(), "SDL_AUDIODRIVER=dummy",
            "WAYLAND_DISPLAY=", "ASAN_OPTIONS=detect_leaks=0"};
  }

  // The test card with the shortest run: no start transition, the instant wipe in and out.
  fs::path write_short_run() const {
    std::vector<std::uint8_t> bytes = image::make_test_card_image();
    bytes[0x61A2] = 0;
    bytes[0x61A3] = 0;
    bytes[0x61A4] = 0;
    return write("short.bin", bytes);
  }

  fs::path write_fixture() const {
    std::vector<std::uint8_t> bytes = image::make_test_card_image();
    bytes[0x61A2] = 1;   // start_transition: the palette fade of the text screen, 0.9 s
    bytes[0x61A3] = 0;   // picture_transition: the instant wipe
    bytes[0x61A4] = 10;  // exit_transition: the animated fade-out, frames go on
    write("screen.txt", "C:\\>intro\r\n\r\n\xC9\xCD\xCD\xBB mode13 \xB0\xB1\xB2\r\n");
    return write("fixture.bin", bytes);
  }
};

// The window pixel at the middle of display pixel (x, y), when the display fills a window of
// `ww` x `wh` pixels.
const std::uint8_t* window_pixel(const formats::RgbImage& window, int x, int y, int w, int h) {
  const int wx = (2 * x + 1) * window.width / (2 * w);
  const int wy = (2 * y + 1) * window.height / (2 * h);
  return &window.rgb[3 * (static_cast<std::size_t>(wy) * static_cast<std::size_t>(window.width) +
                          static_cast<std::size_t>(wx))];
}

// How many display pixels the window shows in another colour than the display has.
int mismatches(const view::IndexedImage& display, const formats::RgbImage& window) {
  int wrong = 0;
  for (int y = 0; y < display.height; ++y) {
    for (int x = 0; x < display.width; ++x) {
      const view::Rgb8& want =
          display.palette[display.pixels[static_cast<std::size_t>(y * display.width + x)]];
      const std::uint8_t* got = window_pixel(window, x, y, display.width, display.height);
      if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) ++wrong;
    }
  }
  return wrong;
}

// How many window pixels show a colour that no display pixel has: blends, where the scaling
// smooths between two pixels.
int blended_pixels(const view::IndexedImage& display, const formats::RgbImage& window) {
  std::set<std::uint32_t> colours;
  for (const std::uint8_t index : display.pixels) {
    const view::Rgb8& c = display.palette[index];
    colours.insert((std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2]);
  }
  int blended = 0;
  for (std::size_t i = 0; i + 2 < window.rgb.size(); i += 3) {
    const std::uint32_t c = (std::uint32_t{window.rgb[i]} << 16) |
                            (std::uint32_t{window.rgb[i + 1]} << 8) | window.rgb[i + 2];
    if (!colours.contains(c)) ++blended;
  }
  return blended;
}

TEST_F(Play, WindowShowsWhatRenderSnapsAtTheSameMoments) {
  if (!test_support::XServer::get().available())
    GTEST_SKIP() << test_support::XServer::get().why_not();
  const fs::path image = write_fixture();
  // Mid-way through the start fade on the text screen, in the frame loop, and mid-way through
  // the animated fade-out after the key at 2 s.
  const std::string moments = "0.4,1.5,2.8";
  const std::vector<std::string> stems{"at-000400000us", "at-001500000us", "at-002800000us"};
  // 5 times the mode-13h picture at 4:3 is 1600 x 1200: whole 5 x 6 blocks for mode 13h, the
  // 720 x 400 text screen smoothed between 2 x 3 blocks. Two plays: the renderer the window
  // picks (SDL's software renderer with the CPU's scaling, when OpenGL itself runs on the CPU as
  // under Xvfb), and OpenGL with the GPU's two passes.
  const std::vector<std::string> renderers{"chosen", "opengl"};
  std::vector<std::unique_ptr<Child>> plays;
  for (const std::string& renderer : renderers) {
    std::vector<std::string> env = play_env();
    if (renderer != "chosen") env.push_back("SDL_RENDER_DRIVER=" + renderer);
    plays.push_back(std::make_unique<Child>(
        std::vector<std::string>{mode13_binary(), "play", image.string(), "--text-screen",
                                 (dir_ / "screen.txt").string(), "--scale", "5", "--key-at", "2",
                                 "--snap-at", moments, "--out", (dir_ / renderer).string()},
        env, dir_ / (renderer + ".log")));
    ASSERT_TRUE(plays.back()->started());
  }
  Child render(
      {mode13_binary(), "render", image.string(), "--text-screen", (dir_ / "screen.txt").string(),
       "--key-at", "2", "--snap-at", moments, "--out", (dir_ / "render").string()},
      {}, dir_ / "render.log");
  ASSERT_TRUE(render.started());
  ASSERT_EQ(render.wait(std::chrono::seconds(60)), 0) << slurp(dir_ / "render.log");
  for (std::size_t i = 0; i < plays.size(); ++i) {
    ASSERT_EQ(plays[i]->wait(std::chrono::seconds(60)), 0)
        << renderers[i] << ": " << slurp(dir_ / (renderers[i] + ".log"));
  }

  for (const std::string& renderer : renderers) {
    for (const std::string& stem : stems) {
      const std::string what = renderer + " " + stem;
      const view::IndexedImage rendered =
          formats::read_indexed_png(dir_ / "render" / (stem + ".png"));
      const view::IndexedImage played =
          formats::read_indexed_png(dir_ / renderer / (stem + ".png"));
      EXPECT_EQ(played.pixels, rendered.pixels) << what;
      EXPECT_EQ(played.palette, rendered.palette) << what;
      const formats::RgbImage window =
          formats::read_rgb_png(dir_ / renderer / (stem + "-window.png"));
      EXPECT_EQ(window.width, 1600) << what;
      EXPECT_EQ(window.height, 1200) << what;
      EXPECT_EQ(mismatches(rendered, window), 0) << what;
      // Mode 13h fills the window in whole 5 x 6 blocks: nothing to smooth. The text screen
      // does not, and is smoothed where its pixels meet.
      if (rendered.width == 320) {
        EXPECT_EQ(blended_pixels(rendered, window), 0) << what;
      } else {
        EXPECT_GT(blended_pixels(rendered, window), 0) << what;
      }
    }
  }
  // The moments are the ones meant: text while the start fade is under way, then graphics.
  const view::IndexedImage text = formats::read_indexed_png(dir_ / "render" / (stems[0] + ".png"));
  EXPECT_EQ(text.width, 720);
  EXPECT_EQ(formats::read_indexed_png(dir_ / "render" / (stems[1] + ".png")).width, 320);
  EXPECT_EQ(formats::read_indexed_png(dir_ / "render" / (stems[2] + ".png")).width, 320);
}

TEST_F(Play, CtrlCEndsAtOnceWithExitCodeZero) {
  if (!test_support::XServer::get().available())
    GTEST_SKIP() << test_support::XServer::get().why_not();
  // No key: the intro would run for ever. The signal comes 1.5 s into the run, once its snapshot
  // there shows the run has got so far: a fixed wait from the start could end, on a loaded
  // machine, before the window and its signal handling are set up.
  Child play({mode13_binary(), "play", "--scale", "1", "--snap-at", "1.5", "--out",
              (dir_ / "shots").string()},
             play_env(), dir_ / "play.log");
  ASSERT_TRUE(play.started());
  ASSERT_TRUE(
      play.wait_for_file(dir_ / "shots" / "at-001500000us-window.png", std::chrono::seconds(60)))
      << slurp(dir_ / "play.log");
  play.signal(SIGINT);
  EXPECT_EQ(play.wait(std::chrono::seconds(10)), 0) << slurp(dir_ / "play.log");
}

TEST_F(Play, WithoutAnAudioDeviceItSaysSoInOneLineAndPlaysOn) {
  if (!test_support::XServer::get().available())
    GTEST_SKIP() << test_support::XServer::get().why_not();
  std::vector<std::string> env = play_env();
  // ALSA without its configuration finds no device, and says so at length on stderr.
  env.push_back("SDL_AUDIODRIVER=alsa");
  env.push_back("ALSA_CONFIG_PATH=/dev/null");
  Child play(
      {mode13_binary(), "play", write_short_run().string(), "--scale", "1", "--key-at", "0.5"}, env,
      dir_ / "play.log");
  ASSERT_TRUE(play.started());
  ASSERT_EQ(play.wait(std::chrono::seconds(60)), 0) << slurp(dir_ / "play.log");
  const std::string log = slurp(dir_ / "play.log");
  // One line, and nothing else: the sound libraries' own complaints stay out of it.
  EXPECT_EQ(log.rfind("mode13: no audio device", 0), 0u) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("playing without sound"), std::string::npos) << log;
}

TEST_F(Play, WithoutADisplayItSaysSoAndRendersHeadless) {
  Child play({mode13_binary(), "--key-at", "1", "--out", (dir_ / "headless").string()},
             {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR="}, dir_ / "play.log");
  ASSERT_TRUE(play.started());
  ASSERT_EQ(play.wait(std::chrono::seconds(60)), 0) << slurp(dir_ / "play.log");
  const std::string log = slurp(dir_ / "play.log");
  // The first line says so; what the libraries SDL tried have to say stays out of it.
  EXPECT_EQ(log.rfind("mode13: no display", 0), 0u) << log;
  EXPECT_EQ(log.find("XDG_RUNTIME_DIR"), std::string::npos) << log;
  EXPECT_NE(log.find((dir_ / "headless").string()), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(dir_ / "headless" / "frame-000001.png"));
  EXPECT_TRUE(fs::exists(dir_ / "headless" / "trace.jsonl"));
  EXPECT_TRUE(fs::exists(dir_ / "headless" / "speaker.wav"));
  // Heard through the cone, as every output is by default.
  EXPECT_NE(slurp(dir_ / "headless" / "speaker.wav").find("mode13 speaker cone v1"),
            std::string::npos);
}

TEST_F(Play, HelpListsEveryOptionWithItsDefault) {
  Child play({mode13_binary(), "play", "--help"}, {}, dir_ / "help.log");
  ASSERT_TRUE(play.started());
  ASSERT_EQ(play.wait(std::chrono::seconds(30)), 0);
  const std::string help = slurp(dir_ / "help.log");
  for (const char* option :
       {"--aspect TEXT:{4:3,square}=4:3", "--scale", "--fullscreen", "--text-screen",
        "--speaker TEXT:{raw,cone,piezo,lineout,filtered}=cone", "--speaker-step-at", "--key-at",
        "--snap-at", "--out", "--stats"}) {
    const auto at = help.find(option);
    ASSERT_NE(at, std::string::npos) << option << "\n" << help;
    const auto next = help.find("\n  -", at + 1);
    const std::string entry = help.substr(at, next - at);
    EXPECT_TRUE(entry.find("default") != std::string::npos || entry.find('=') != std::string::npos)
        << option << " names no default";
  }
  EXPECT_NE(help.find("F9: the next speaker model"), std::string::npos) << help;
}

TEST_F(Play, AMomentTheRunNeverReachesIsReported) {
  if (!test_support::XServer::get().available())
    GTEST_SKIP() << test_support::XServer::get().why_not();
  Child play({mode13_binary(), "play", write_short_run().string(), "--scale", "1", "--key-at",
              "0.6", "--snap-at", "0.5,5000", "--out", (dir_ / "shots").string()},
             play_env(), dir_ / "play.log");
  ASSERT_TRUE(play.started());
  EXPECT_EQ(play.wait(std::chrono::seconds(60)), 1);
  const std::string log = slurp(dir_ / "play.log");
  EXPECT_NE(log.find("s; no snapshot for 5000\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("no snapshot for 0.5"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(dir_ / "shots" / "at-000500000us.png"));
  EXPECT_TRUE(fs::exists(dir_ / "shots" / "at-000500000us-window.png"));
}

TEST_F(Play, SnapshotsNeedAFolder) {
  Child play({mode13_binary(), "play", "--snap-at", "1"}, {"DISPLAY="}, dir_ / "play.log");
  ASSERT_TRUE(play.started());
  EXPECT_EQ(play.wait(std::chrono::seconds(30)), 2);
  EXPECT_NE(slurp(dir_ / "play.log").find("--snap-at needs --out"), std::string::npos);
}

}  // namespace
