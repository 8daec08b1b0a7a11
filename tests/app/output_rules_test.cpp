// The rules every command's outputs keep, end to end through mode13: no output is an input or
// another output of the same run, by any name; a name that is a folder is refused before
// anything is written; unpack writes all of its files or none; and an option that only shapes
// another's output is refused without it.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "image/test_card_image.h"
#include "support/mode13_command.h"

namespace {

namespace fs = std::filesystem;
using test_support::CommandResult;
using test_support::lines_of;
using test_support::slurp;

class OutputRules : public test_support::ScratchFolderTest {
 protected:
  // Run in the scratch folder, so that the cases' paths are as a user types them; no display,
  // so that play refuses or renders headless.
  CommandResult mode13(const std::string& arguments) const {
    return test_support::mode13_apart(
        arguments, dir_ / "../" / (dir_.filename().string() + ".err"),
        "cd " + dir_.string() + " && DISPLAY= WAYLAND_DISPLAY= ASAN_OPTIONS=detect_leaks=0 ");
  }
  // Every name under the folder, hidden ones too, with its size and a hash of its bytes.
  std::map<std::string, std::string> contents() const {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      const std::string name = fs::relative(entry.path(), dir_).string();
      if (entry.is_symlink()) {
        found[name] = "-> " + fs::read_symlink(entry.path()).string();
      } else if (entry.is_regular_file()) {
        const std::string bytes = slurp(entry.path());
        found[name] = fmt::format("{} bytes, {:x}", bytes.size(), std::hash<std::string>{}(bytes));
      } else {
        found[name] = entry.is_directory() ? "folder" : "other";
      }
    }
    return found;
  }
};

TEST_F(OutputRules, AnOutputThatIsAnInputOrAnotherOutputIsRefusedAndNothingIsWritten) {
  write("v.bin", image::make_test_card_image());
  write("ts.txt", "C:\\>\r\n");
  write("o/kept.txt", "an older file");
  fs::create_symlink("v.bin", dir_ / "link.bin");
  fs::create_hard_link(dir_ / "v.bin", dir_ / "hard.bin");
  write("frame-000001.png", image::make_test_card_image());
  const struct {
    const char* arguments;
    const char* line;  // the one line on stderr
  } cases[] = {
      {"render v.bin --out o --trace v.bin",
       "mode13 render: --trace v.bin is the image v.bin; the trace would overwrite it, so nothing "
       "was written"},
      {"render v.bin --wav v.bin",
       "mode13 render: --wav v.bin is the image v.bin; the WAV file would overwrite it, so "
       "nothing was written"},
      {"render --text-screen ts.txt --trace ts.txt",
       "mode13 render: --trace ts.txt is the text screen ts.txt; the trace would overwrite it, so "
       "nothing was written"},
      {"render --wav same.mkv --video same.mkv",
       "mode13 render: --wav same.mkv and --video same.mkv are the same file; one would "
       "overwrite the other, so nothing was written"},
      {"render --wav o/at-001000000us.png --snap-at 1 --out o",
       "mode13 render: --wav o/at-001000000us.png and the snapshot o/at-001000000us.png of "
       "--snap-at 1 are the same file; one would overwrite the other, so nothing was written"},
      {"render --trace o/./frame-000035.png --snap 1,35 --out o",
       "mode13 render: --trace o/./frame-000035.png and the snapshot o/frame-000035.png of --snap "
       "35 are the same file; one would overwrite the other, so nothing was written"},
      {"render --snap-at 1,1.0000004 --out o",
       "mode13 render: the snapshot o/at-001000000us.png of --snap-at 1 and the snapshot "
       "o/at-001000000us.png of --snap-at 1.0000004 are the same file; one would overwrite the "
       "other, so nothing was written"},
      // By another name for the same file: a symbolic link, a hard link, a path through a
      // folder that is not there yet.
      {"render v.bin --trace link.bin",
       "mode13 render: --trace link.bin is the image v.bin; the trace would overwrite it, so "
       "nothing was written"},
      {"render v.bin --wav hard.bin",
       "mode13 render: --wav hard.bin is the image v.bin; the WAV file would overwrite it, so "
       "nothing was written"},
      {"render v.bin --video new/../v.bin",
       "mode13 render: --video new/../v.bin is the image v.bin; the video would overwrite it, so "
       "nothing was written"},
      {"render --out o --trace o/",
       "mode13 render: --out o and --trace o/ are the same file; one would overwrite the other, "
       "so nothing was written"},
      // play's snapshots, in a window or headless.
      {"play o/at-000500000us-window.png --snap-at 0.5 --out o",
       "mode13 play: the snapshot o/at-000500000us-window.png of --snap-at 0.5 is the image "
       "o/at-000500000us-window.png; the snapshot would overwrite it, so nothing was written"},
      {"play frame-000001.png --key-at 0 --out .",
       "mode13 render: the snapshot ./frame-000001.png of --snap 1 is the image frame-000001.png; "
       "the snapshot would overwrite it, so nothing was written"},
      {"unpack o/picture.png --force -o o",
       "mode13 unpack: the unpacked o/picture.png is the image o/picture.png; the unpacked file "
       "would overwrite it, so nothing was written"},
  };
  write("o/at-000500000us-window.png", image::make_test_card_image());
  write("o/picture.png", image::make_test_card_image());
  const std::map<std::string, std::string> before = contents();
  for (const auto& c : cases) {
    const CommandResult r = mode13(c.arguments);
    EXPECT_EQ(r.code, 2) << c.arguments;
    const std::vector<std::string> lines = lines_of(r.err);
    ASSERT_FALSE(lines.empty()) << c.arguments;
    EXPECT_EQ(lines.back(), c.line) << c.arguments;
    // The headless play says first that it renders instead.
    EXPECT_EQ(lines.size(), std::string(c.arguments).find("--out .") != std::string::npos ? 2u : 1u)
        << c.arguments << ": " << r.err;
    EXPECT_EQ(contents(), before) << c.arguments;
  }
}

TEST_F(OutputRules, ANameThatIsNoFileIsRefusedBeforeAnythingIsWritten) {
  // Refused at once, not once the run is done: a folder, which no file can be renamed onto, and
  // a FIFO or a link to one, which a rename would replace.
  fs::create_directories(dir_ / "shots" / "t.jsonl");
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_symlink("fifo", dir_ / "to-fifo");
  const std::map<std::string, std::string> files = contents();
  for (const auto& [output, why] :
       {std::pair<std::string, std::string>{"--trace shots/t.jsonl",
                                            "shots/t.jsonl: cannot be "
                                            "written: is a folder"},
        {"--wav fifo", "fifo: cannot be written: is not a regular file"},
        {"--video to-fifo.mkv --trace to-fifo",
         "to-fifo: cannot be written: is not a regular file"}}) {
    const CommandResult r = mode13("render --key-at 0 --snap 1 --out shots " + output);
    EXPECT_EQ(r.code, 2) << output;
    EXPECT_EQ(r.err, "mode13 render: " + why + "\n") << output;
    EXPECT_EQ(contents(), files) << output;
  }
  CommandResult r;
  // unpack --force writes none of its files when one of them cannot be written.
  fs::create_directories(dir_ / "src" / "script.txt");
  write("src/notes.txt", "mine");
  const std::map<std::string, std::string> before = contents();
  r = mode13("unpack --force -o src");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "mode13 unpack: src/script.txt: cannot be written: is a folder\n");
  EXPECT_EQ(contents(), before);
}

TEST_F(OutputRules, UnpackRefusesAFolderHoldingAnyOfItsNames) {
  // An author's own manifest alone is reason enough.
  write("src/intro.toml", "# my own\n");
  const std::map<std::string, std::string> before = contents();
  const CommandResult r = mode13("unpack -o src");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "mode13 unpack: src: already holds intro.toml; --force overwrites it\n");
  EXPECT_EQ(contents(), before);
}

TEST_F(OutputRules, AnOptionThatShapesOnlyAnothersOutputNeedsIt) {
  const struct {
    const char* arguments;
    const char* line;
  } cases[] = {
      {"render --snap 1", "mode13 render: --snap needs --out"},
      {"render --snap-at 1 --wav s.wav", "mode13 render: --snap-at needs --out"},
      {"render --wav-format f32 --video v.mkv", "mode13 render: --wav-format needs --wav"},
      {"render --speaker filtered --trace t.jsonl",
       "mode13 render: --speaker needs --wav or --video"},
      {"render --video-size 640x480", "mode13 render: --video-size needs --video"},
      {"render --video-scale 2 --wav s.wav", "mode13 render: --video-scale needs --video"},
      {"render --fps 30", "mode13 render: --fps needs --video"},
      {"render --video-codec libx265 --out o", "mode13 render: --video-codec needs --video"},
      {"play --snap-at 1", "mode13 play: --snap-at needs --out"},
  };
  for (const auto& c : cases) {
    const CommandResult r = mode13(std::string(c.arguments) + " --key-at 0");
    EXPECT_EQ(r.code, 2) << c.arguments;
    EXPECT_EQ(r.err, std::string(c.line) + "\n") << c.arguments;
    EXPECT_TRUE(fs::is_empty(dir_)) << c.arguments;
  }
  // With what they need, they are taken; and render needs no folder when it writes no snapshot.
  CommandResult r =
      mode13("render --key-at 0 --wav s.wav --wav-format f32 --speaker filtered --trace t.jsonl");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(fs::exists(dir_ / "s.wav") && fs::exists(dir_ / "t.jsonl"));
  r = mode13("render --key-at 0 --video v.mkv --video-scale 1 --fps 30 --speaker raw");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "v.mkv"));
}

}  // namespace
