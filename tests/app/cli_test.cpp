// The mode13 command end to end: render, check, and what a user sees of errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/image_file.h"
#include "formats/png.h"
#include "image/intro_image.h"
#include "image/test_card_image.h"
#include "support/mode13_command.h"

namespace {

namespace fs = std::filesystem;
using test_support::CommandResult;
using test_support::lines_of;
using test_support::mode13;
using test_support::slurp;

// Takes the scratch folder dir_ and write() from its base. Unlike AuthoringCli, these tests look
// for error lines in CommandResult::output.
class Cli : public test_support::ScratchFolderTest {};

// The name of every event in a trace, in order, with the transition's table and phase.
std::vector<std::string> event_names(const std::string& trace) {
  // Lets a test compare the order of a run's phases with a short list: events that come many times
  // are left out, and frames in a row shrink to one name.
  std::vector<std::string> names;
  for (const std::string& line : lines_of(trace)) {
    const auto ev = line.find("\"ev\": \"");
    if (ev == std::string::npos) continue;
    // Seven is the length of the label searched for, so the name runs from there to the next
    // quote.
    std::string name = line.substr(ev + 7, line.find('"', ev + 7) - ev - 7);
    if (name == "frame" || name == "speaker" || name == "note" || name == "rest" ||
        name == "vector" || name == "key_press" || name == "char" || name == "command") {
      // A dropped event does not end a run of frames: frame, note, frame gives one "frame". A
      // transition between them does, since it is then the last name in the list. empty() is
      // tested first because back() needs an element.
      if (name == "frame" && (names.empty() || names.back() != "frame")) names.push_back(name);
      continue;
    }
    if (name == "transition") {
      // A transition line must carry both labels, each ten characters long; the result reads, for
      // example, "transition picture begin".
      const auto table = line.find("\"table\": \"");
      const auto phase = line.find("\"phase\": \"");
      name += " " + line.substr(table + 10, line.find('"', table + 10) - table - 10) + " " +
              line.substr(phase + 10, line.find('"', phase + 10) - phase - 10);
    }
    names.push_back(name);
  }
  return names;
}

TEST_F(Cli, RenderTraceFollowsTheProgramSequence) {
  const CommandResult r =
      mode13("render --out " + (dir_ / "out").string() + " --trace " + (dir_ / "t.jsonl").string());
  ASSERT_EQ(r.code, 0) << r.output;
  // "frame" stands here twice: once for the main loop before the key, and once for the passes that
  // run on between the begin and the end of the exit transition.
  const std::vector<std::string> expected{"transition start begin",
                                          "transition start end",
                                          "mode",
                                          "transition picture begin",
                                          "transition picture end",
                                          "frame",
                                          "key",
                                          "transition exit begin",
                                          "frame",
                                          "transition exit end",
                                          "mode",
                                          "exit"};
  EXPECT_EQ(event_names(slurp(dir_ / "t.jsonl")), expected);
  const std::string trace = slurp(dir_ / "t.jsonl");
  // 19 is 13h, the 320 x 200 graphics mode; 3 is the 80-column text mode that the program goes
  // back to.
  EXPECT_NE(trace.find("\"ev\": \"mode\", \"mode\": 19}"), std::string::npos);
  EXPECT_NE(trace.find("\"ev\": \"mode\", \"mode\": 3}"), std::string::npos);
  EXPECT_NE(trace.find("\"ev\": \"exit\", \"code\": 0}"), std::string::npos);
  EXPECT_NE(trace.find("\"ev\": \"frame\", \"n\": 1}"), std::string::npos);
  // The key at the default 10 s: the frame loop ran about 35 passes a second until then.
  const auto key_line = trace.find("\"ev\": \"key\"");
  // Goes back from the key event to the start of its own line and reads the time there, in
  // microseconds. The closing quote in the text searched for keeps "key_press" from matching.
  const auto t = std::stoll(trace.substr(trace.rfind("{\"t\": ", key_line) + 6));
  EXPECT_GE(t, 10'000'000);
  // 30 ms is a little more than one frame pass (1/35 s is 28.6 ms), so the key may be noticed one
  // pass late but not two.
  EXPECT_LT(t, 10'030'000);
}

TEST_F(Cli, KeyAtZeroRunsExactlyOneFramePassBeforeTheKey) {
  const CommandResult r = mode13("render --key-at 0 --out " + (dir_ / "out").string() +
                                 " --trace " + (dir_ / "t.jsonl").string());
  ASSERT_EQ(r.code, 0) << r.output;
  const std::string trace = slurp(dir_ / "t.jsonl");
  const auto key = trace.find("\"ev\": \"key\"");
  ASSERT_NE(key, std::string::npos);
  // Cut at the key, because passes that run after it, during the exit transition, would carry the
  // numbers from 2 up.
  const std::string before = trace.substr(0, key);
  EXPECT_NE(before.find("\"ev\": \"frame\", \"n\": 1}"), std::string::npos);
  EXPECT_EQ(before.find("\"n\": 2}"), std::string::npos);
}

TEST_F(Cli, TwoRunsGiveIdenticalTracesAndSnapshots) {
  const fs::path card = write("card.bin", image::make_test_card_image());
  // Each run has its own folder, so the second cannot overwrite the first and end up compared with
  // itself.
  for (const char* run : {"a", "b"}) {
    const CommandResult r =
        mode13("render " + card.string() + " --key-at 5 --snap 1,30,100 --out " +
               (dir_ / run).string() + " --trace " + (dir_ / run / "t.jsonl").string());
    ASSERT_EQ(r.code, 0) << r.output;
  }
  for (const char* file : {"t.jsonl", "frame-000001.png", "frame-000030.png", "frame-000100.png"}) {
    const std::string a = slurp(dir_ / "a" / file);
    // Two empty strings would compare equal and prove nothing, so an empty file ends the test
    // first.
    ASSERT_FALSE(a.empty()) << file;
    EXPECT_EQ(a, slurp(dir_ / "b" / file)) << file;
  }
}

TEST_F(Cli, SnapshotIsTheScreenWithTheDacWidenedToEightBits) {
  // Pass 5 of the main loop, after the test card's row wipe (about 2.9 s).
  const fs::path card = write("card.bin", image::make_test_card_image());
  // At about 35 passes a second, five take 0.14 s, so pass 5 falls near 3 s, well before the key
  // at 4 s.
  const CommandResult r =
      mode13("render " + card.string() + " --key-at 4 --snap 5 --out " + dir_.string());
  ASSERT_EQ(r.code, 0) << r.output;
  const view::IndexedImage png = formats::read_indexed_png(dir_ / "frame-000005.png");
  ASSERT_EQ(png.width, 320);
  ASSERT_EQ(png.height, 200);
  // The test card's picture: grey ramp at the top, red marker in the top left corner.
  std::vector<std::uint8_t> image = image::make_test_card_image();
  const image::IntroImage view(image::IntroImage::Bytes(image.data(), image::image_size), 0);
  // equal is given the end of the first range only; the width and height asserted above say how
  // much is compared. These are palette indices; the colours are checked separately below.
  EXPECT_TRUE(std::equal(png.pixels.begin(), png.pixels.end(), view.picture_pixels().begin()));
  // A DAC component has six bits. Its top two bits are repeated below it, so that 63 becomes 255
  // and not 252, while 0 stays 0.
  EXPECT_EQ(png.palette[63], (view::Rgb8{255, 255, 255}));   // 63 -> (63 << 2) | (63 >> 4)
  EXPECT_EQ(png.palette[64 + 32], (view::Rgb8{130, 0, 0}));  // 32 -> 128 | 2
  EXPECT_EQ(png.palette[1], (view::Rgb8{4, 4, 4}));
}

TEST_F(Cli, SnapshotBeyondTheRunIsReported) {
  const CommandResult r = mode13("render --key-at 0 --snap 1,500 --out " + dir_.string());
  // With the key at 0 the run ends long before pass 500. That gives exit code 1, not the 2 of a
  // refused image, and the snapshot of pass 1 is still written.
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find("no snapshot for 500"), std::string::npos) << r.output;
  EXPECT_TRUE(fs::exists(dir_ / "frame-000001.png"));
}

TEST_F(Cli, WrongSizeImageIsRefusedWithOneLine) {
  std::vector<std::uint8_t> bytes = image::make_test_card_image();
  // One byte short, 128474 - 1 = 128473: the size must match exactly, so even this is refused.
  bytes.pop_back();
  const fs::path path = write("short.bin", bytes);
  const CommandResult r = mode13("render " + path.string() + " --out " + (dir_ / "out").string());
  EXPECT_EQ(r.code, 2);
  const auto lines = lines_of(r.output);
  ASSERT_EQ(lines.size(), 1u) << r.output;
  EXPECT_NE(lines[0].find(path.string()), std::string::npos);
  EXPECT_NE(lines[0].find("128473 bytes"), std::string::npos);
  EXPECT_NE(lines[0].find("exactly 128474"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "out" / "frame-000001.png"));
}

TEST_F(Cli, RenderPlaysAnImageFile) {
  const fs::path path = write("intro.bin", image::make_test_card_image());
  // The key comes at half a second, before the card's row wipe of about 2.9 s is over; the run
  // must still finish with code 0. The time may have a fraction.
  const CommandResult r =
      mode13("render " + path.string() + " --key-at 0.5 --out " + dir_.string());
  EXPECT_EQ(r.code, 0) << r.output;
}

TEST_F(Cli, TextScreenFileIsTakenAndAMissingOneRefused) {
  // A top line of full blocks, light grey on black: every dot of the first character row lit,
  // the line-graphics rule carrying each block into the ninth dot of its cell; below it a
  // short line, and then nothing.
  write("screen.txt", std::string(80, '\xDB') + "\r\nLoading...\r\n");
  // --snap-at takes a time where --snap takes pass numbers, and names the file after that time in
  // microseconds, padded to nine digits. At 0 the text screen is still showing.
  const CommandResult r = mode13("render --key-at 0 --snap-at 0 --out " + dir_.string() +
                                 " --text-screen " + (dir_ / "screen.txt").string());
  ASSERT_EQ(r.code, 0) << r.output;
  const view::IndexedImage shown = formats::read_indexed_png(dir_ / "at-000000000us.png");
  // 80 cells of 9 dots across and 25 rows of 16 dots down.
  ASSERT_EQ(shown.width, 720);
  ASSERT_EQ(shown.height, 400);
  // Counts the pixels of one palette index in a band of whole dot rows. 720 is the row length
  // asserted above, and character row r begins at dot row 16 x r.
  const auto count = [&](std::size_t first_row, std::size_t rows, std::uint8_t colour) {
    const auto from = shown.pixels.begin() + static_cast<std::ptrdiff_t>(first_row * 720);
    return std::count(from, from + static_cast<std::ptrdiff_t>(rows * 720), colour);
  };
  EXPECT_EQ(count(0, 16, 7), 16 * 720);   // character row 0
  EXPECT_GT(count(16, 16, 7), 0);         // "Loading..."
  EXPECT_EQ(count(32, 16, 0), 16 * 720);  // row 2 is empty
  const CommandResult missing =
      mode13("render --out " + dir_.string() + " --text-screen " + (dir_ / "none.txt").string());
  EXPECT_EQ(missing.code, 2);
}

TEST_F(Cli, TextScreenFileTakesLinesWithoutTheirEnds) {
  // One rule for each line: CR LF and a bare LF both end a line, an empty line is kept, 90
  // characters are cut to the 80 columns, and a last line without an end counts, its bytes B3h and
  // C4h passed through unchanged. The space after \xC4 matters: an e directly behind it would be
  // read as another hex digit.
  write("s.txt", "one\r\n\ntwo\n" + std::string(90, 'x') + "\n\xB3\xC4 end");
  const std::vector<std::string> lines = app::read_text_screen(dir_ / "s.txt");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "two");
  EXPECT_EQ(lines[3], std::string(80, 'x'));
  EXPECT_EQ(lines[4], "\xB3\xC4 end");
  write("long.txt", std::string(40, '\n'));
  // Forty lines are cut to the 25 rows of the screen.
  EXPECT_EQ(app::read_text_screen(dir_ / "long.txt").size(), 25u);
}

TEST_F(Cli, CheckReportsEachBrokenSettingOnItsOwnLine) {
  std::vector<std::uint8_t> bytes = image::make_test_card_image();
  const fs::path sound = write("sound.bin", bytes);
  CommandResult r = mode13("check " + sound.string());
  EXPECT_EQ(r.code, 0) << r.output;

  // Three settings in neighbouring bytes, each put outside its range; 11 is one past the last
  // picture transition, 10. The lines are expected in the order of the bytes.
  bytes[0x61A2] = 4;
  bytes[0x61A3] = 11;
  bytes[0x61A4] = 200;
  const fs::path broken = write("broken.bin", bytes);
  r = mode13("check " + broken.string());
  EXPECT_EQ(r.code, 1);
  const auto lines = lines_of(r.output);
  ASSERT_EQ(lines.size(), 3u) << r.output;
  EXPECT_NE(lines[0].find("start_transition (MainArea 0x61A2): is 4"), std::string::npos);
  EXPECT_NE(lines[1].find("picture_transition"), std::string::npos);
  EXPECT_NE(lines[2].find("exit_transition (MainArea 0x61A4): is 200"), std::string::npos);

  // The cut also removes the three broken settings (0x61A2 is 24994), so the one line left is
  // about the size. For check a wrong size is a finding, code 1, where render refuses it with 2.
  bytes.resize(1000);
  r = mode13("check " + write("small.bin", bytes).string());
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(lines_of(r.output).size(), 1u);

  // A file that is not there cannot be checked at all, which is an error, code 2, and not a
  // finding.
  r = mode13("check " + (dir_ / "absent.bin").string());
  EXPECT_EQ(r.code, 2);
}

TEST_F(Cli, EveryCommandHasHelp) {
  // The first entry asks for the help of mode13 itself, the other two for that of a single
  // command.
  for (const char* command : {"--help", "render --help", "check --help"}) {
    const CommandResult r = mode13(command);
    EXPECT_EQ(r.code, 0) << command;
    EXPECT_NE(r.output.find("Usage"), std::string::npos) << command;
  }
  EXPECT_EQ(mode13("render --snap 1").code, 2);  // the snapshots need --out
  // An unknown command gets the same code as a bad option.
  EXPECT_EQ(mode13("frobnicate").code, 2);
}

}  // namespace
