// mode13 build and unpack end to end: what they write, what they say, their exit codes, and
// that a failure writes nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "support/mode13_command.h"

namespace {

namespace fs = std::filesystem;

using test_support::CommandResult;

// Runs the mode13 command in the scratch folder dir_ and keeps its two streams apart, so that a
// test can demand an empty stdout beside an error on stderr.
class AuthoringCli : public test_support::ScratchFolderTest {
 protected:
  // stdout in `output`, stderr in `err`.
  CommandResult mode13(const std::string& arguments) const {
    return test_support::mode13_apart(arguments, dir_ / "stderr.txt");
  }
  // The names in a folder, temporary files included.
  static std::set<std::string> names_in(const fs::path& folder) {
    // A folder that does not exist gives an empty set, where directory_iterator would throw. Only
    // the folder's own entries are listed, not those of folders inside it.
    std::set<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
  }
  // The folder's place for `name`, as a command-line word.
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
};

// The script and song names are relative to the manifest's folder: the tests write both files into
// src/ beside intro.toml.
const char* const manifest = R"(
script = "script.txt"
[song]
file = "song.mml"
play = true
[transitions]
picture = "wipe_rows_down"
[scroller]
colour_map = { fill = 15 }
)";

// Builds the sources to a.bin, unpacks that, and builds the unpacked folder to b.bin. Equal bytes
// mean that unpack lost nothing that build puts into the image, the parts the first manifest
// leaves out included.
TEST_F(AuthoringCli, BuildThenUnpackThenBuildGivesTheSameBytes) {
  write("src/intro.toml", manifest);
  write("src/script.txt", "Hello, [Tc,9]world[END]\n");
  // At T150 a quarter note lasts 0.4 s: four eighths (0.8 s) and two quarters (0.8 s) make the 1.6
  // s expected below. The six lengths of the note on stderr are these six notes.
  write("src/song.mml", "T150 O3 L8 C D E F G4 G4\n");
  CommandResult r = mode13("build " + path("src/intro.toml") + " -o " + path("a.bin"));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.output, path("a.bin") + ": built from " + path("src/intro.toml") + "\nsong " +
                          path("src/song.mml") + ": written 1.6 s, plays 1.6 s\n");
  EXPECT_NE(r.err.find("note: " + path("src/song.mml") + ": 6 lengths did not fall on a whole"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(fs::file_size(dir_ / "a.bin"), 128'474u);

  r = mode13("unpack " + path("a.bin") + " -o " + path("unpacked"));
  ASSERT_EQ(r.code, 0) << r.err;
  // More files than went in: picture.png although the manifest names no picture, and song.events
  // beside the MML. The set is compared exactly, so a leftover temporary file would fail the test
  // too.
  const std::set<std::string> expected{"intro.toml", "picture.png", "script.txt", "song.events",
                                       "song.mml"};
  EXPECT_EQ(names_in(dir_ / "unpacked"), expected);

  r = mode13("build " + path("unpacked/intro.toml") + " -o " + path("b.bin"));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(test_support::slurp(dir_ / "a.bin"), test_support::slurp(dir_ / "b.bin"));
}

TEST_F(AuthoringCli, AnErrorIsOneLineWithExitCodeTwoAndWritesNothing) {
  struct Case {
    const char* script;
    const char* line;  // stderr, the path of src/ left out
  };
  const Case cases[] = {
      {"ok\n\x80 broken\n",
       "script.txt:2:1: error: byte 80h is not valid UTF-8 (manifest key "
       "script, "},
      {"fine \xe2\x98\xba and \xe2\x98\x83\n",
       "script.txt:1:12: error: '\xe2\x98\x83' (U+2603) has no code page 437 character"},
  };
  for (const Case& c : cases) {
    write("src/intro.toml", manifest);
    write("src/script.txt", c.script);
    write("src/song.mml", "C D E\n");
    // Taken after the sources are written and before the command runs, so that the comparison at
    // the end shows just what the command left behind.
    const std::set<std::string> before = names_in(dir_);
    const CommandResult r = mode13("build " + path("src/intro.toml") + " -o " + path("out.bin"));
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.output, "");
    // rfind with position 0 can match only at the start, so this is a starts-with test; the
    // message may go on after the expected text, as the first one does.
    EXPECT_EQ(r.err.rfind(path("src/") + c.line, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(names_in(dir_), before);  // no image, no temporary file
  }
}

TEST_F(AuthoringCli, AnImageOfTheWrongSizeIsRefusedAndNothingIsUnpacked) {
  write("short.bin", std::string(1000, 'x'));
  const CommandResult r = mode13("unpack " + path("short.bin") + " -o " + path("unpacked"));
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "mode13 unpack: " + path("short.bin") +
                       ": 1000 bytes; an intro image is exactly 128474 bytes\n");
  // Not even an empty output folder may be left behind by a refused image.
  EXPECT_FALSE(fs::exists(dir_ / "unpacked"));
}

TEST_F(AuthoringCli, EveryAuthoringCommandHasHelp) {
  for (const char* command : {"build", "unpack", "info"}) {
    const CommandResult r = mode13(std::string(command) + " --help");
    EXPECT_EQ(r.code, 0) << command;
    EXPECT_NE(r.output.find("Usage:"), std::string::npos) << command;
    // Both sides are booleans: build and unpack must list the output option, and info must not.
    EXPECT_EQ(r.output.find("-o,--out") != std::string::npos, std::string(command) != "info")
        << command;
  }
}

}  // namespace

namespace {

// The times info gives are the times the commands run: those of the command events of a
// render's trace of the same image.
TEST_F(AuthoringCli, InfoTimesTheCommandsAsTheyRun) {
  write("src/intro.toml", R"(
script = "script.txt"
[transitions]
picture = "wipe_instant"
exit = "wipe_instant"
)");
  // The characters c and d take up part of the time between the first two commands; [Tc,2] and
  // [M,1] follow each other with no character between them.
  write("src/script.txt", "ab[Tc,1]cd[Sw,100]e[Tc,2][M,1]f[END]\n");
  ASSERT_EQ(mode13("build " + path("src/intro.toml") + " -o " + path("i.bin")).code, 0);
  const CommandResult info = mode13("info " + path("i.bin"));
  ASSERT_EQ(info.code, 0) << info.err;
  ASSERT_EQ(mode13("render " + path("i.bin") + " --key-at 5 --out " + path("r") + " --trace " +
                   path("t.jsonl"))
                .code,
            0);
  std::vector<double> traced;
  std::istringstream trace(test_support::slurp(dir_ / "t.jsonl"));
  for (std::string line; std::getline(trace, line);) {
    if (line.find("\"ev\": \"command\"") == std::string::npos) continue;
    // The label is five characters long and the number after it is in microseconds; stod stops at
    // the first character that is not part of the number.
    traced.push_back(std::stod(line.substr(line.find("\"t\": ") + 5)) / 1e6);
  }
  ASSERT_GE(traced.size(), 4u) << test_support::slurp(dir_ /
                                                      "t.jsonl");  // the first pass, then more
  const std::vector<std::string> texts{"[Tc,1]", "[Sw,100]", "[Tc,2]", "[M,1]"};
  std::istringstream lines(info.output);
  std::size_t k = 0;
  for (std::string line; std::getline(lines, line);) {
    // k moves on only at a match, so the commands must be listed in script order, and other lines
    // are passed over. Testing k first keeps texts[k] in range once all four are found.
    if (k >= texts.size() || line.find(texts[k]) == std::string::npos) continue;
    // Digits among the line's first 20 characters are passed over; the next number is read as
    // seconds, and stod ignores whatever follows it.
    const double seconds = std::stod(line.substr(line.find_first_of("0123456789", 20)));
    EXPECT_NEAR(seconds, traced[k], 0.0005) << line;
    ++k;
  }
  EXPECT_EQ(k, texts.size()) << info.output;
  // A command's time is when it has been carried out: S w 100 waits floor(106 x 182 / 1000) =
  // 19 tick changes, 18 to 19 tick periods of 54.9 ms, after the two characters before it.
  EXPECT_GT(traced[1] - traced[0], 18 * 0.0549);
  // The bounds are 18 periods, 0.988 s, and 19 periods with 0.1 s to spare for drawing c and d,
  // 1.145 s.
  EXPECT_LT(traced[1] - traced[0], 19 * 0.0550 + 0.1);
  EXPECT_NE(info.output.find("[Sw,100] (when its wait ends)"), std::string::npos) << info.output;
}

}  // namespace

namespace {

// With no image path the command must still have something to play. Transition entries, a
// character and a note in the trace show that transitions, text and music all took part.
TEST_F(AuthoringCli, WithoutAnImageTheDemoIntroPlays) {
  const CommandResult r =
      mode13("render --key-at 7 --out " + path("out") + " --trace " + path("t.jsonl"));
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string trace = test_support::slurp(dir_ / "t.jsonl");
  for (const char* entry :
       {"start_font_shift_right", "wipe_columns_outward", "fade_out_animated"}) {
    EXPECT_NE(trace.find(std::string("\"entry\": \"") + entry + "\""), std::string::npos) << entry;
  }
  EXPECT_NE(trace.find("\"ev\": \"char\", \"code\": 109}"), std::string::npos);  // 'm' of mode13
  EXPECT_NE(trace.find("\"ev\": \"note\""), std::string::npos);
}

}  // namespace

namespace {

TEST_F(AuthoringCli, CheckOfAManifestPlacesTheScriptsProblemsInItsSourceFile) {
  // 11 is one past the highest picture transition, yet the manifest builds: the value is reported
  // by check as a problem, which gives exit code 1.
  write(
      "src/i.toml",
      "script = \"s.txt\"\n[transitions]\npicture = 11\n[scroller]\ncolour_map = { fill = 15 }\n");
  write("src/s.txt", "Hello\nthere [Tf,9] and\n  [Tz,1]x\n[END]\n");
  const CommandResult r = mode13("check " + path("src/i.toml"));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.output, path("src/i.toml") +
                          " (built): picture_transition (MainArea 0x61A3): is 11; it must be "
                          "0..10 (the player runs wipe_instant instead)\n" +
                          path("src/s.txt") +
                          ":2:7: [Tf,9]: the font number is 9; T f takes a font number 0..7 "
                          "(the player sets up font 0)\n" +
                          path("src/s.txt") +
                          ":3:3: [Tz,1]x : 'z' is not a T command; the T commands are "
                          "fdscigwlrtbmv (the player drops \"[Tz\" and shows \",1]x \")\n");
  // The JSON gives both places: the offset (from 0), line and column (from 1) in the built script,
  // and under "source" the line and column in s.txt.
  const CommandResult json = mode13("check --json " + path("src/i.toml"));
  EXPECT_EQ(json.code, 1);
  EXPECT_NE(json.output.find("{\"where\": \"script\", \"offset\": 12, \"line\": 1, \"column\": 13, "
                             "\"text\": \"[Tf,9]\", \"source\": {\"file\": \"" +
                             path("src/s.txt") +
                             "\", \"line\": 2, \"column\": 7}, \"what\": \"the "
                             "font number is 9\""),
            std::string::npos)
      << json.output;
  // A manifest that does not build is an error like build's, exit code 2.
  write("src/s.txt", "bad \xe2\x82\xac\n");
  // The manifest is unchanged and picks up the overwritten script. The euro sign is valid UTF-8
  // but not in code page 437; four characters stand before it, hence 1:5.
  const CommandResult broken = mode13("check " + path("src/i.toml"));
  EXPECT_EQ(broken.code, 2);
  EXPECT_EQ(broken.err.rfind(path("src/s.txt") + ":1:5: error: ", 0), 0u) << broken.err;
}

TEST_F(AuthoringCli, CheckJsonOfASoundImage) {
  // An empty manifest is enough for a build, and check finds nothing wrong with what the defaults
  // give. The whole output is compared, so the problems list must be present even when empty.
  write("src/i.toml", "");
  ASSERT_EQ(mode13("build " + path("src/i.toml") + " -o " + path("i.bin")).code, 0);
  const CommandResult r = mode13("check --json " + path("i.bin"));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.output, "{\"image\": \"" + path("i.bin") + "\", \"problems\": []}\n");
}

}  // namespace
