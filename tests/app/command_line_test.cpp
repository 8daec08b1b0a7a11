// The command line as its users meet it, end to end through mode13: help and version, the
// nearest command or option to a misspelt one, inputs that cannot be read (the same words and
// exit code from every command, at once, whatever the file is), outputs that are whole or
// absent, inputs never overwritten, the built-in intro unpacked, songs at their written tempo,
// a named song that plays, glyphs with no pixels, and a display that cannot be opened.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/fixtures.h"
#include "formats/png.h"
#include "image/builtin_image.h"
#include "support/mode13_command.h"

namespace {

namespace fs = std::filesystem;
using test_support::CommandResult;
using test_support::lines_of;
using test_support::slurp;

constexpr double tick = 65'536.0 / 1'193'182.0;

class CommandLine : public test_support::ScratchFolderTest {
 protected:
  CommandResult mode13(const std::string& arguments) const {
    return test_support::mode13_apart(arguments, dir_ / "stderr.txt");
  }
  // Ended by the shell's timeout if it waits for input that never comes.
  CommandResult mode13_bounded(const std::string& arguments) const {
    return test_support::mode13_apart(arguments, dir_ / "stderr.txt", "timeout 20 ");
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Every name under the folder, temporary files included.
  std::set<std::string> names_under(const fs::path& folder) const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      names.insert(fs::relative(entry.path(), folder).string());
    }
    return names;
  }
};

// --- help, version and the nearest word

TEST_F(CommandLine, VersionAndHelpExitZero) {
  for (const char* arguments : {"--version", "version"}) {
    const CommandResult r = mode13(arguments);
    EXPECT_EQ(r.code, 0) << arguments;
    EXPECT_EQ(r.output, "mode13 0.1.0\n") << arguments;
  }
  const CommandResult build = mode13("help build");
  EXPECT_EQ(build.code, 0) << build.err;
  EXPECT_NE(build.output.find("Usage: mode13 build"), std::string::npos) << build.output;
  EXPECT_NE(build.output.find("--out"), std::string::npos) << build.output;
  const CommandResult all = mode13("help");
  EXPECT_EQ(all.code, 0);
  for (const char* command : {"play", "render", "check", "build", "unpack", "info", "help"}) {
    EXPECT_NE(all.output.find(command), std::string::npos) << command;
  }
}

TEST_F(CommandLine, AMisspeltCommandOrOptionGetsTheNearestOne) {
  const struct {
    const char* arguments;
    const char* says;
  } cases[] = {
      {"biuld intro.toml -o x.bin", "mode13: 'biuld' is not a command; did you mean build?"},
      {"rendr --out d", "mode13: 'rendr' is not a command; did you mean render?"},
      {"chek x.bin", "mode13: 'chek' is not a command; did you mean check?"},
      {"render --snpa 1 --out d",
       "mode13 render: --snpa is not an option of render; did you "
       "mean --snap?"},
      {"unpack --forse -o d",
       "mode13 unpack: --forse is not an option of unpack; did you mean "
       "--force?"},
      {"play --ful-screen",
       "mode13 play: --ful-screen is not an option of play; did you mean "
       "--fullscreen?"},
      {"help chek", "mode13 help: 'chek' is not a command; did you mean check?"},
  };
  for (const auto& c : cases) {
    const CommandResult r = mode13(c.arguments);
    EXPECT_EQ(r.code, 2) << c.arguments;
    EXPECT_EQ(r.err, std::string(c.says) + "\n") << c.arguments;
    EXPECT_FALSE(fs::exists("d")) << c.arguments;
  }
}

TEST_F(CommandLine, AManifestGivenAsTheCommandIsPlayedAsPlayPlaysIt) {
  // play, the default command, builds a manifest in memory: given alone it goes the same way,
  // here to build's diagnostic for the script it names and cannot read.
  const fs::path manifest = write("intro.toml", "script = \"s.txt\"\n");
  const CommandResult alone = mode13(manifest.string());
  const CommandResult played = mode13("play " + manifest.string());
  EXPECT_EQ(played.code, 2);
  EXPECT_NE(played.err.find("s.txt"), std::string::npos) << played.err;
  EXPECT_EQ(alone.code, played.code);
  EXPECT_EQ(alone.err, played.err);
}

TEST_F(CommandLine, SnapZeroSaysWhatASnapshotNumberIs) {
  const CommandResult r = mode13("render --snap 0 --out " + path("out"));
  EXPECT_EQ(r.code, 2);
  ASSERT_EQ(lines_of(r.err).size(), 1u) << r.err;
  EXPECT_NE(r.err.find("a snapshot number is a frame pass, counted from 1"), std::string::npos)
      << r.err;
  EXPECT_LT(r.err.size(), 200u) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "out"));
}

TEST_F(CommandLine, EveryNumericOptionSaysWhatItTakesInWords) {
  const std::string out = " --out " + path("out");
  const struct {
    std::string arguments;
    const char* says;
  } cases[] = {
      {"render --key-at abc" + out,
       "mode13 render: --key-at: abc is not a number; it takes "
       "seconds from 0 to 1000000 (mode13 help render tells more)"},
      {"render --snap-at 1,2x" + out,
       "mode13 render: --snap-at: 2x is not a number; it takes "
       "seconds from 0 to 1000000 (mode13 help render tells more)"},
      {"render --video-scale 0 --video " + path("v.mkv"),
       "mode13 render: --video-scale: 0 is out of range; it takes a whole number from 1 to 25 "
       "(mode13 help render tells more)"},
      {"play --scale 2.5",
       "mode13 play: --scale: 2.5 is not a whole number; it takes a whole "
       "number from 1 to 16 (mode13 help play tells more)"},
      {"play --volume 101",
       "mode13 play: --volume: 101 is out of range; it takes a whole number "
       "from 0 to 100 (mode13 help play tells more)"},
      {"play --key-at -3",
       "mode13 play: --key-at: -3 is out of range; it takes seconds from 0 "
       "to 1000000 (mode13 help play tells more)"},
      {"play --snap-at inf" + out,
       "mode13 play: --snap-at: inf is not a number; it takes "
       "seconds from 0 to 1000000 (mode13 help play tells more)"},
      {"info --run-for 1e9 " + path("i.bin"),
       "mode13 info: --run-for: 1e9 is out of range; it takes seconds from 0 to 86400 (mode13 "
       "help info tells more)"},
  };
  for (const auto& c : cases) {
    const CommandResult r = mode13(c.arguments);
    EXPECT_EQ(r.code, 2) << c.arguments;
    EXPECT_EQ(r.err, std::string(c.says) + "\n") << c.arguments;
  }
  EXPECT_FALSE(fs::exists(dir_ / "out"));
}

// --- inputs that cannot be read

TEST_F(CommandLine, EveryCommandRefusesWhatIsNotARegularFileAtOnceInTheSameWords) {
  const fs::path fifo = dir_ / "fifo.bin";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  write("fifo-script.toml", "script = \"fifo.bin\"\n");
  write("zero-song.toml", "[song]\nfile = \"/dev/zero\"\nformat = \"mml\"\n");
  fs::create_directory(dir_ / "folder");
  write("folder-font.toml",
        "[[fonts.custom]]\nnumber = 3\nfile = \"folder\"\nformat = \"raw\"\nheight = 8\n");
  const struct {
    std::string arguments;
    std::string file;
    std::string why;
  } cases[] = {
      {"check /dev/zero", "/dev/zero", "is not a regular file"},
      {"info /dev/zero", "/dev/zero", "is not a regular file"},
      {"unpack /dev/zero -o " + path("u"), "/dev/zero", "is not a regular file"},
      {"render /dev/zero --out " + path("r"), "/dev/zero", "is not a regular file"},
      {"play /dev/zero --out " + path("p"), "/dev/zero", "is not a regular file"},
      {"/dev/zero --out " + path("p"), "/dev/zero", "is not a regular file"},
      {"build /dev/zero -o " + path("x.bin"), "/dev/zero", "is not a regular file"},
      {"check " + fifo.string(), fifo.string(), "is not a regular file"},
      {"render " + fifo.string() + " --out " + path("r"), fifo.string(), "is not a regular file"},
      {"render --text-screen /dev/zero --out " + path("r"), "/dev/zero", "is not a regular file"},
      {"check " + dir_.string(), dir_.string(), "is a folder, not a file"},
      {"render " + path("none.bin") + " --out " + path("r"), path("none.bin"),
       "No such file or directory"},
      {"play " + path("none.bin") + " --out " + path("p"), path("none.bin"),
       "No such file or directory"},
      {"info " + path("none.bin"), path("none.bin"), "No such file or directory"},
      {"build " + path("fifo-script.toml") + " -o " + path("x.bin"), path("fifo.bin"),
       "is not a regular file"},
      {"check " + path("zero-song.toml"), "/dev/zero", "is not a regular file"},
      {"build " + path("folder-font.toml") + " -o " + path("x.bin"), path("folder"),
       "is a folder, not a file"},
  };
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    // A reader that waited for the FIFO's writer would hang: the shell's timeout ends it.
    const CommandResult r = mode13_bounded(c.arguments);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << c.arguments;
    EXPECT_EQ(r.code, 2) << c.arguments << "\n" << r.err;
    ASSERT_EQ(lines_of(r.err).size(), 1u) << c.arguments << "\n" << r.err;
    EXPECT_NE(r.err.find(c.file + ": cannot be read: " + c.why), std::string::npos)
        << c.arguments << "\n"
        << r.err;
    EXPECT_EQ(r.err.find("--help"), std::string::npos) << r.err;  // not the parser's words
  }
  EXPECT_FALSE(fs::exists(dir_ / "x.bin"));
  EXPECT_FALSE(fs::exists(dir_ / "r"));
  EXPECT_FALSE(fs::exists(dir_ / "u"));
}

TEST_F(CommandLine, AHugeFileIsToldBySizeWithoutReadingIt) {
  const fs::path huge = dir_ / "huge.bin";
  write("huge.bin", "");
  fs::resize_file(huge, std::uintmax_t{4} << 30);  // sparse: no disk, 4 GiB of size
  write("huge.toml", "script = \"huge.bin\"\n");
  const auto started = std::chrono::steady_clock::now();
  const CommandResult check = mode13("check " + huge.string());
  EXPECT_EQ(check.code, 1);
  EXPECT_EQ(check.output, huge.string() +
                              ": 4294967296 bytes; an intro image is exactly 128474 "
                              "bytes\n");
  const CommandResult info = mode13("info " + huge.string());
  EXPECT_EQ(info.code, 2);
  EXPECT_NE(info.err.find("4294967296 bytes; an intro image is exactly"), std::string::npos);
  const CommandResult build = mode13("build " + path("huge.toml") + " -o " + path("x.bin"));
  EXPECT_EQ(build.code, 2);
  EXPECT_NE(
      build.err.find(huge.string() + ": cannot be read: is 4294967296 bytes; a script is at most"),
      std::string::npos)
      << build.err;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

// --- outputs whole or absent

TEST_F(CommandLine, AFailedRenderLeavesNothingBehind) {
  // A WAV file that cannot be made: no --out folder either.
  CommandResult r =
      mode13("render --key-at 0 --out " + path("new/shots") + " --wav " + path("nosuch/x.wav"));
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find(path("nosuch/x.wav") + ": cannot be written"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "new"));
  // A run longer than a WAV can hold is refused before it starts.
  r = mode13("render --key-at 50000 --out " + path("long") + " --wav " + path("long/s.wav"));
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("a WAV file holds at most 4 GiB"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "long"));
  // 32-bit samples hold half as long: 30,000 s fits 16-bit ones, not these.
  EXPECT_EQ(mode13("render --key-at 30000 --wav-format f32 --out " + path("long") + " --wav " +
                   path("long/s.wav"))
                .code,
            2);
  EXPECT_FALSE(fs::exists(dir_ / "long"));
  // A run that fails on the way (here its WAV grows past the file size the shell allows):
  // exit code 1, and neither the new folder, its snapshot, trace and WAV, nor a temporary file.
  const std::string limited = "sh -c \"trap '' XFSZ; ulimit -f 150; exec " +
                              test_support::mode13_binary() + " render --key-at 3 --snap 1 " +
                              "--out " + path("fail/out") + " --trace " + path("fail/out/t.jsonl") +
                              " --wav " + path("fail/out/s.wav") + "\" 2>" + path("err.txt");
  r = test_support::run_shell(limited);
  EXPECT_EQ(r.code, 1) << slurp(dir_ / "err.txt");
  EXPECT_EQ(lines_of(slurp(dir_ / "err.txt")).size(), 1u) << slurp(dir_ / "err.txt");
  EXPECT_FALSE(fs::exists(dir_ / "fail")) << fmt::format("{}", fmt::join(names_under(dir_), " "));
  // Into a folder that was there, a failed run leaves the files that were there as they were.
  write("kept/s.wav", "the old sound");
  r = test_support::run_shell("sh -c \"trap '' XFSZ; ulimit -f 150; exec " +
                              test_support::mode13_binary() + " render --key-at 3 --snap 1 " +
                              "--out " + path("kept") + " --wav " + path("kept/s.wav") +
                              "\" 2>/dev/null");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(names_under(dir_ / "kept"), std::set<std::string>{"s.wav"});
  EXPECT_EQ(slurp(dir_ / "kept" / "s.wav"), "the old sound");
  // And a run that succeeds leaves only what was asked for.
  r = mode13("render --key-at 0 --snap 1 --out " + path("ok") + " --trace " + path("ok/t.jsonl") +
             " --wav " + path("ok/s.wav"));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(names_under(dir_ / "ok"),
            (std::set<std::string>{"frame-000001.png", "t.jsonl", "s.wav"}));
}

// --- inputs never overwritten

TEST_F(CommandLine, BuildOntoAnyInputIsRefusedAndTheInputStaysAsItWas) {
  std::vector<std::uint8_t> pixels(320 * 200, 1);
  std::array<view::Rgb8, 256> palette{};
  formats::write_indexed_png(dir_ / "picture.png", 320, 200, pixels, palette);
  write("script.txt", "Hello[END]");
  write("song.mml", "T120 C D E");
  write("font.raw", std::string(256 * 8, '\xFF'));
  write("other.bin", "M13BYTES");
  write("intro.toml", R"(picture = "picture.png"
script = "script.txt"
song = "song.mml"
other_bytes = "other.bin"
[[fonts.custom]]
number = 3
file = "font.raw"
format = "raw"
height = 8
)");
  CommandResult r = mode13("build " + path("intro.toml") + " -o " + path("ok.bin"));
  ASSERT_EQ(r.code, 0) << r.err;
  const struct {
    std::string output;
    std::string says;
  } cases[] = {
      {"intro.toml", "is the manifest itself"},
      {"picture.png", "is a picture the manifest names"},
      {"script.txt", "is a script the manifest names"},
      {"song.mml", "is a song the manifest names"},
      {"font.raw", "is a font the manifest names"},
      {"other.bin", "is an other-bytes file the manifest names"},
  };
  for (const auto& c : cases) {
    const std::string before = slurp(dir_ / c.output);
    // By another name for the same file too.
    for (const std::string& name : {path(c.output), (dir_ / "." / c.output).string()}) {
      r = mode13("build " + path("intro.toml") + " -o " + name);
      EXPECT_EQ(r.code, 2) << name;
      EXPECT_EQ(r.err, fmt::format("mode13 build: -o {} {}{}; the image would overwrite it, so "
                                   "nothing was written\n",
                                   name, c.says,
                                   c.output == "intro.toml" ? "" : " (" + path(c.output) + ")"))
          << name;
      EXPECT_EQ(slurp(dir_ / c.output), before) << name;
    }
  }
  EXPECT_EQ(names_under(dir_).count("x.bin"), 0u);
}

TEST_F(CommandLine, UnpackRefusesAFolderHoldingItsNamesUnlessForced) {
  CommandResult r = mode13("unpack -o " + path("src"));
  ASSERT_EQ(r.code, 0) << r.err;
  const std::set<std::string> names = names_under(dir_ / "src");
  EXPECT_TRUE(names.contains("intro.toml") && names.contains("song.mml")) << r.output;
  // The same as --builtin, and it builds back into the built-in intro, byte for byte.
  ASSERT_EQ(mode13("unpack --builtin -o " + path("again")).code, 0);
  EXPECT_EQ(names_under(dir_ / "again"), names);
  for (const std::string& name : names) {
    EXPECT_EQ(slurp(dir_ / "again" / name), slurp(dir_ / "src" / name)) << name;
  }
  ASSERT_EQ(mode13("build " + path("src/intro.toml") + " -o " + path("built.bin")).code, 0);
  const std::vector<std::uint8_t> builtin = image::make_builtin_image();
  EXPECT_EQ(slurp(dir_ / "built.bin"), std::string(builtin.begin(), builtin.end()));

  // An author's edits are not overwritten...
  write("src/intro.toml", "# my own\n");
  write("src/notes.txt", "mine");
  r = mode13("unpack -o " + path("src"));
  EXPECT_EQ(r.code, 2);
  ASSERT_EQ(lines_of(r.err).size(), 1u) << r.err;
  EXPECT_NE(r.err.find(path("src") + ": already holds font3.psf"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("intro.toml"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--force overwrites them"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(dir_ / "src" / "intro.toml"), "# my own\n");
  // ... unless --force says so, which overwrites only unpack's own names.
  r = mode13("unpack --force -o " + path("src"));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(slurp(dir_ / "src" / "intro.toml"), slurp(dir_ / "again" / "intro.toml"));
  EXPECT_EQ(slurp(dir_ / "src" / "notes.txt"), "mine");
}

// --- songs

// The ticks the image's song plays in a loop, from the events unpack writes of it.
std::uint64_t played_ticks(const std::string& events) {
  std::uint64_t ticks = 0;
  std::istringstream in(events);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    unsigned octave = 0, pitch = 0, articulation = 0, duration = 0;
    if (words >> octave >> pitch >> articulation >> duration) ticks += std::max(1u, duration / 48);
  }
  return ticks;
}

TEST_F(CommandLine, SongsPlayAtTheirWrittenTempo) {
  for (const int tempo : {60, 120, 150, 200, 255}) {
    // Every length, plain and dotted, as music-macro text and as MIDI.
    std::string text = fmt::format("T{} ", tempo);
    double seconds = 0;
    std::vector<fixtures::MidiEvent> track{
        fixtures::tempo(0, static_cast<std::uint32_t>(std::lround(60e6 / tempo)))};
    double midi_seconds = 0;
    constexpr int pulses_a_quarter = 960;
    for (int length = 1; length <= 64; ++length) {
      for (const int dots : {0, 1}) {
        text += fmt::format("C{}{} ", length, dots == 1 ? "." : "");
        seconds += 240.0 / (tempo * length) * (dots == 1 ? 1.5 : 1.0);
        const auto pulses = static_cast<std::uint32_t>(
            std::lround(4.0 * pulses_a_quarter / length * (dots == 1 ? 1.5 : 1.0)));
        track.push_back(fixtures::on(0, 60));
        track.push_back(fixtures::off(pulses, 60));
        midi_seconds += pulses * std::round(60e6 / tempo) / 1e6 / pulses_a_quarter;
      }
    }
    write("song.mml", text);
    const fixtures::Bytes midi = fixtures::midi_file(pulses_a_quarter, {track});
    write("song.mid", midi);
    for (const auto& [file, written] :
         {std::pair<std::string, double>{"song.mml", seconds}, {"song.mid", midi_seconds}}) {
      const std::string what = fmt::format("{} at tempo {}", file, tempo);
      write("intro.toml", "song = \"" + file + "\"\n");
      fs::remove_all(dir_ / "out");
      CommandResult r = mode13("build " + path("intro.toml") + " -o " + path("song.bin"));
      ASSERT_EQ(r.code, 0) << what << ": " << r.err;
      EXPECT_NE(r.output.find(fmt::format("written {:.1f} s, plays", written)), std::string::npos)
          << what << ": " << r.output;
      ASSERT_EQ(mode13("unpack " + path("song.bin") + " -o " + path("out")).code, 0) << what;
      const std::uint64_t played = played_ticks(slurp(dir_ / "out" / "song.events"));
      EXPECT_LE(std::abs(static_cast<double>(played) - written / tick), 1.0)
          << what << ": plays " << played << " ticks of " << written / tick << " written";
      r = mode13("info " + path("song.bin") + " --run-for 0");
      EXPECT_NE(r.output.find(fmt::format("plays {:.1f} s", static_cast<double>(played) * tick)),
                std::string::npos)
          << what << ": " << r.output;
    }
  }
}

TEST_F(CommandLine, ANamedSongPlaysUnlessTheManifestSaysNot) {
  write("song.mml", "C D E");
  const struct {
    const char* manifest;
    const char* music;
  } cases[] = {
      {"song = \"song.mml\"\n", "the music is on at the start"},
      {"[song]\nfile = \"song.mml\"\n", "the music is on at the start"},
      {"[song]\nfile = \"song.mml\"\nplay = false\n", "the music is off at the start"},
  };
  for (const auto& c : cases) {
    write("intro.toml", c.manifest);
    ASSERT_EQ(mode13("build " + path("intro.toml") + " -o " + path("x.bin")).code, 0) << c.manifest;
    const CommandResult r = mode13("info " + path("x.bin") + " --run-for 0");
    EXPECT_NE(r.output.find(c.music), std::string::npos) << c.manifest << r.output;
  }
}

// --- check

TEST_F(CommandLine, CheckWarnsOfACharacterBlankInItsFont) {
  // Font 3 draws every character as a full block but 'B' (and the space), which are blank.
  std::string font(256 * 8, '\xFF');
  for (const int code : {'B', ' '}) font.replace(static_cast<std::size_t>(code) * 8, 8, 8, '\0');
  write("font.raw", font);
  write("script.txt", "A B [Tf,3]A B BB[Tf,0]B[END]");
  write("intro.toml", R"(script = "script.txt"
[scroller]
colour_map = { fill = 15 }
[[fonts.custom]]
number = 3
file = "font.raw"
format = "raw"
height = 8
)");
  const CommandResult r = mode13("check " + path("intro.toml"));
  EXPECT_EQ(r.code, 1);
  // Once for the character and font, where it is first drawn; not in ROM font 0, not the space.
  EXPECT_EQ(r.output, path("script.txt") +
                          ":1:13: B: character 42h (B) is blank in font 3; a character the script "
                          "shows has pixels in its font (the player draws an empty cell)\n")
      << r.output;
}

TEST_F(CommandLine, QuotedScriptTextIsCutAtFortyCharacters) {
  write("script.txt", "[Tc,1" + std::string(100, 'x') + "][END]");
  write("intro.toml", "script = \"script.txt\"\n");
  const CommandResult r = mode13("check " + path("intro.toml"));
  EXPECT_EQ(r.code, 1);
  const auto lines = lines_of(r.output);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find(": [Tc,1" + std::string(35, 'x') + "\u2026: "), std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[0].find(std::string(41, 'x')), std::string::npos) << lines[0];
  // In JSON the ellipsis is the one character it is, not three of the image's bytes.
  const CommandResult json = mode13("check --json " + path("intro.toml"));
  EXPECT_NE(json.output.find("\"[Tc,1" + std::string(35, 'x') + "\\u2026\""), std::string::npos)
      << json.output;
}

TEST_F(CommandLine, CheckShowsAScriptCharacterAsTheAuthorTypedItWithItsCode) {
  write("script.txt", "[Tc,15]Go [\u2593\u2593 on[END]");
  write("intro.toml", "script = \"script.txt\"\n");
  const CommandResult r = mode13("check " + path("intro.toml"));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.output,
            path("script.txt") +
                ":1:11: [\u2593 (0xB2)\u2593 (0xB2) on: '\u2593 (0xB2)' is not a "
                "command letter; a command is '[' and one of C M P T S; '[[' shows '[' "
                "(the player drops the '[' and shows \"\u2593 (0xB2)\u2593 (0xB2) on\")\n")
      << r.output;
  // In JSON each character is its code point.
  const CommandResult json = mode13("check --json " + path("intro.toml"));
  EXPECT_NE(json.output.find("\"text\": \"[\\u2593 (0xB2)\\u2593 (0xB2) on\""), std::string::npos)
      << json.output;
}

TEST_F(CommandLine, CheckTellsOfTextAColourMapOfColour0Hides) {
  // The fresh image's colour map is colour 0 throughout, as `fill = 0` makes it.
  write("script.txt", "Hello[END]");
  for (const char* manifest :
       {"script = \"script.txt\"\n",
        "script = \"script.txt\"\n[scroller]\ncolour_map = { fill = 0 }\n"}) {
    write("intro.toml", manifest);
    const CommandResult r = mode13("check " + path("intro.toml"));
    EXPECT_EQ(r.code, 1) << manifest;
    EXPECT_EQ(r.output,
              path("script.txt") +
                  ":1:1: Hello: the text is drawn in colour 0 only, which never shows; colour 0 "
                  "is transparent: a glyph's pixels need colour map entries other than 0 (the "
                  "image's own colour map is 0 wherever the glyphs have pixels: the player shows "
                  "only the picture until a T c, T i or T g colours the text)\n")
        << manifest;
  }
  write("intro.toml", "script = \"script.txt\"\n[scroller]\ncolour_map = { fill = 15 }\n");
  EXPECT_EQ(mode13("check " + path("intro.toml")).code, 0);
}

// --- play

TEST_F(CommandLine, ADisplaySetButNotThereIsNamed) {
  // A display number no X server on this machine answers.
  int display = 177;
  while (fs::exists(fmt::format("/tmp/.X11-unix/X{}", display))) ++display;
  const CommandResult r = test_support::run_shell(
      // The system's display libraries keep memory to the end, as in the play tests.
      fmt::format("DISPLAY=:{} WAYLAND_DISPLAY= ASAN_OPTIONS=detect_leaks=0 ", display) +
      test_support::mode13_binary() + " --key-at 0 --mute --out " + path("headless") +
      " 2>&1 >/dev/null");
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(lines_of(r.output).front(),
            fmt::format("mode13: no display (cannot open display :{}); rendering headless into ",
                        display) +
                path("headless") + "/ instead")
      << r.output;
}

}  // namespace
