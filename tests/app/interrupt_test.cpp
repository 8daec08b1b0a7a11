// A command stopped by SIGINT (Ctrl+C), SIGTERM or SIGHUP, end to end through mode13: a render
// stops at its next retrace, removes every temporary file and every folder it made, and exits
// with 128 + the signal; a play ends at once with exit code 0 and leaves its snapshots whole.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/mode13_command.h"
#include "support/x_server.h"

namespace {

namespace fs = std::filesystem;
using test_support::ChildProcess;
using test_support::slurp;

struct StopSignal {
  int number;
  const char* name;
};

std::string signal_name(const testing::TestParamInfo<StopSignal>& info) {
  return info.param.name;
}

void PrintTo(const StopSignal& signal, std::ostream* out) {
  *out << signal.name;
}

class Interrupted : public test_support::ScratchFolderTest,
                    public testing::WithParamInterface<StopSignal> {
 protected:
  // Every name under `folder`, hidden ones too.
  static std::set<std::string> listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      names.insert(fs::relative(entry.path(), folder).string());
    }
    return names;
  }
  // Whether `folder` holds a hidden file whose name begins `.NAME.`: the temporary file of NAME.
  static bool holds_temporary_of(const fs::path& folder, const std::string& name) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      if (it->path().filename().string().starts_with("." + name + ".")) return true;
    }
    return false;
  }
};

TEST_P(Interrupted, ARenderLeavesExactlyWhatWasThereBefore) {
  const fs::path run = dir_ / "run";
  write("run/notes.txt", "kept as it is");
  const std::set<std::string> before = listing(run);
  // A key a long way off: the run goes on until the signal stops it.
  ChildProcess render(
      {test_support::mode13_binary(), "render", "--key-at", "3000", "--video",
       (run / "long.mp4").string(), "--video-size", "64x48", "--wav", (run / "long.wav").string(),
       "--trace", (run / "t.jsonl").string(), "--snap-at", "1,50", "--out", (run / "lo").string()},
      {}, dir_ / "render.log");
  ASSERT_TRUE(render.started());
  // Until every output is under way: the video's, the WAV's and the trace's temporary files, and
  // the first snapshot's in the folder the run made.
  ASSERT_TRUE(render.wait_until(
      [&] {
        return holds_temporary_of(run, "long.mp4") && holds_temporary_of(run, "long.wav") &&
               holds_temporary_of(run, "t.jsonl") &&
               holds_temporary_of(run / "lo", "at-001000000us.png");
      },
      std::chrono::seconds(120)))
      << slurp(dir_ / "render.log");
  render.signal(GetParam().number);
  EXPECT_EQ(render.wait(std::chrono::seconds(60)), 128 + GetParam().number)
      << slurp(dir_ / "render.log");
  EXPECT_EQ(listing(run), before);
  EXPECT_EQ(slurp(run / "notes.txt"), "kept as it is");
  EXPECT_EQ(slurp(dir_ / "render.log"),
            fmt::format("mode13 render: stopped by {}; nothing was written\n", GetParam().name));
}

TEST_P(Interrupted, APlayEndsAtOnceAndLeavesItsSnapshotsWhole) {
  if (!test_support::XServer::get().available())
    GTEST_SKIP() << test_support::XServer::get().why_not();
  // No key: the intro would play for ever.
  ChildProcess play({test_support::mode13_binary(), "play", "--scale", "1", "--snap-at", "0.5,1.5",
                     "--out", (dir_ / "shots").string()},
                    {"DISPLAY=" + test_support::XServer::get().display(), "SDL_AUDIODRIVER=dummy",
                     "WAYLAND_DISPLAY=", "ASAN_OPTIONS=detect_leaks=0"},
                    dir_ / "play.log");
  ASSERT_TRUE(play.started());
  ASSERT_TRUE(
      play.wait_until([&] { return fs::exists(dir_ / "shots" / "at-000500000us-window.png"); },
                      std::chrono::seconds(60)))
      << slurp(dir_ / "play.log");
  play.signal(GetParam().number);
  EXPECT_EQ(play.wait(std::chrono::seconds(10)), 0) << slurp(dir_ / "play.log");
  // The snapshot taken, and no temporary file of the one to come.
  EXPECT_EQ(listing(dir_ / "shots"),
            (std::set<std::string>{"at-000500000us.png", "at-000500000us-window.png"}));
}

INSTANTIATE_TEST_SUITE_P(EachStopSignal, Interrupted,
                         testing::Values(StopSignal{SIGINT, "SIGINT"},
                                         StopSignal{SIGTERM, "SIGTERM"},
                                         StopSignal{SIGHUP, "SIGHUP"}),
                         signal_name);

}  // namespace
