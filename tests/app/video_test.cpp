// mode13 render --video end to end: the files decoded again with Debian's ffprobe and ffmpeg
// (every retrace's frame and timestamp, pictures against render --snap-at, the sound against
// render --wav) and played in Debian's Chromium; and the files it refuses to write.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "formats/png.h"
#include "image/test_card_image.h"
#include "support/loopback_server.h"
#include "support/mode13_command.h"
#include "support/scratch_folder.h"
#include "view/sharp_scale.h"
#include "view/view_geometry.h"

// These tests render a short run to a video file, then derive independently, from the dot clock,
// which frames it must hold and when. The trace's exit event gives the run's length, which fixes
// the number of frames. The chosen frames' times then go to a second render with the same --key-at
// as --snap-at moments, and its PNGs, scaled as in the video, are compared with what ffmpeg
// decodes. That works because both renders follow virtual time and so show the same picture at the
// same moment. The remaining tests cover refused arguments, a write failing midway and playback in
// a browser, with each test's files kept in its scratch folder.
extern char** environ;

namespace {

namespace fs = std::filesystem;

using test_support::CommandResult;
using test_support::lines_of;
using test_support::mode13;
using test_support::run_shell;
using test_support::slurp;

// The display's clocks, written out here: 25.175 MHz dots, 800 a line, 449 lines a frame, the
// retrace on line 412; an edge belongs to the first whole nanosecond at or after it.
constexpr std::uint64_t dot_hz = 25'175'000;
// Dots from power-on to the start of retrace k. The first comes after 412 lines, at dot 329,600,
// and later ones follow 359,200 dots apart, about 14.268 ms.
std::uint64_t retrace_dot(std::uint64_t k) {
  return (449 * k + 412) * 800;
}
// Adding dot_hz - 1 before dividing rounds up: retrace 0 falls at 13,092,353.5 ns and gives
// 13,092,354. Rounding down would ask for a snapshot just before the edge and get the previous
// picture. The product fits in 64 bits for about 732 s of virtual time, far longer than these
// runs.
std::uint64_t retrace_ns(std::uint64_t k) {
  return (retrace_dot(k) * 1'000'000'000 + dot_hz - 1) / dot_hz;
}
// Decimal seconds for --snap-at, built from integers so that no nanosecond is lost to floating
// point. The fraction is padded to nine digits: 13,092,354 ns becomes 0.013092354, where an
// unpadded fraction would read as 0.13 s.
std::string seconds(std::uint64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu.%09llu",
                static_cast<unsigned long long>(ns / 1'000'000'000),
                static_cast<unsigned long long>(ns % 1'000'000'000));
  return text;
}

// The run's end, from the trace's exit event (whole microseconds: the end lies in the next).
std::uint64_t exit_ns(const fs::path& trace) {
  const std::string text = slurp(trace);
  // Searches backwards for the last exit event, then back again to the start of that event's
  // object. The 6 skips the characters of the opening key, and stoull stops at the first character
  // after the digits.
  const std::size_t exit = text.rfind("\"ev\": \"exit\"");
  const std::size_t t = text.rfind("{\"t\": ", exit);
  return std::stoull(text.substr(t + 6)) * 1'000;
}

std::vector<std::int64_t> numbers(const std::string& text) {
  std::vector<std::int64_t> values;
  for (const std::string& line : lines_of(text)) {
    // Blank lines are skipped because stoll throws on an empty string.
    if (!line.empty()) values.push_back(std::stoll(line));
  }
  return values;
}

// Packet timestamps of a stream ("v" or "a") in the container's time base.
std::vector<std::int64_t> packet_pts(const fs::path& file, const char* stream) {
  const CommandResult r = run_shell("ffprobe -v error -select_streams " + std::string(stream) +
                                    " -show_entries packet=pts -of csv=p=0 " + file.string());
  EXPECT_EQ(r.code, 0);
  std::vector<std::int64_t> pts = numbers(r.output);
  // ffprobe lists packets in file order, which is decoding order; an encoder that reorders frames
  // would put their timestamps out of sequence. Sorted, entry k is the k-th frame shown.
  std::ranges::sort(pts);
  return pts;
}

// Frames `indices` of the file's picture, decoded, as 0x00RRGGBB.
std::vector<std::vector<std::uint32_t>> decoded_frames(const fs::path& file,
                                                       const std::vector<int>& indices, int width,
                                                       int height) {
  // Builds a sum such as eq(n\,3)+eq(n\,300), which is nonzero just for the wanted frames, counted
  // from 0. The backslash keeps ffmpeg's filter parser from taking the comma as a separator.
  // Frames come out in file order, so the indices must be ascending and distinct for result i to
  // belong to index i.
  std::string select;
  for (const int i : indices)
    select += (select.empty() ? "" : "+") + ("eq(n\\," + std::to_string(i) + ")");
  const fs::path raw = file.parent_path() / "frames.raw";
  // With -vsync 0 the selected frames pass through as they are; otherwise ffmpeg could repeat
  // frames to fill the time gaps that the selection leaves.
  const CommandResult r =
      run_shell("ffmpeg -v error -y -i " + file.string() + " -vf \"select='" + select +
                "'\" -vsync 0 -f rawvideo -pix_fmt bgra " + raw.string());
  EXPECT_EQ(r.code, 0) << r.output;
  const std::string bytes = slurp(raw);
  const std::size_t frame_bytes =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  EXPECT_EQ(bytes.size(), frame_bytes * indices.size());
  std::vector<std::vector<std::uint32_t>> frames;
  // The second condition stops at the last whole frame when ffmpeg delivered too little, so
  // nothing is read past the end. The callers then assert the number of frames before they index
  // the result.
  for (std::size_t f = 0; f < indices.size() && (f + 1) * frame_bytes <= bytes.size(); ++f) {
    std::vector<std::uint32_t> pixels(frame_bytes / 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + f * frame_bytes + 4 * i);
      // The bytes of bgra lie in the order blue, green, red, alpha. Alpha is dropped, leaving the
      // top byte zero as in the result of framed().
      pixels[i] = (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
    frames.push_back(std::move(pixels));
  }
  return frames;
}

// A snapshot as the window shows it in a width x height frame: 4:3, sharply scaled, centred on
// black; 0x00RRGGBB.
std::vector<std::uint32_t> framed(const view::IndexedImage& snap, int width, int height) {
  std::vector<std::uint32_t> argb(snap.pixels.size());
  for (std::size_t i = 0; i < argb.size(); ++i) {
    const view::Rgb8 c = snap.palette[snap.pixels[i]];
    argb[i] = 0xFF000000u | (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2];
  }
  const view::ViewGeometry g =
      view::view_geometry(snap.width, snap.height, view::Aspect::four_by_three, width, height);
  std::vector<std::uint32_t> frame(
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xFF000000u);
  const std::size_t first = static_cast<std::size_t>(g.view.y * width + g.view.x);
  view::sharp_scale(argb, snap.width, snap.height, std::span(frame).subspan(first), g.view.width,
                    g.view.height, width);
  for (std::uint32_t& p : frame) p &= 0xFFFFFFu;
  return frame;
}

// Number of pixels that differ. Pictures of unequal size count as the larger size, which cannot be
// 0, so a wrong size is not mistaken for a match.
std::size_t differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
  return n;
}

// The sample bytes of a 16-bit WAV file's data chunk.
std::string wav_data(const fs::path& path) {
  const std::string bytes = slurp(path);
  // The search starts at 12, past the RIFF header and the WAVE tag. The 8 skips the chunk's name
  // and length; everything after that is taken, so the data chunk must be the last in the file.
  const std::size_t data = bytes.find("data", 12);
  return data == std::string::npos ? std::string() : bytes.substr(data + 8);
}

class Video : public test_support::ScratchFolderTest {};

// The frame size of the videos compared through framed(). It must agree with --video-size 320x240
// in the commands, and with what --video-scale 1 gives in the fixed-rate test.
constexpr int small_width = 320;
constexpr int small_height = 240;

TEST_F(Video, TheLosslessFileHoldsEveryRetraceAsTheSnapshotsShowItAndTheWavSamples) {
  const fs::path video = dir_ / "run.mkv";
  const CommandResult made = mode13("render --key-at 1 --video " + video.string() +
                                    " --video-size 320x240 --trace " + (dir_ / "v.jsonl").string());
  ASSERT_EQ(made.code, 0) << made.output;
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir_)) files.push_back(entry.path().filename());
  std::ranges::sort(files);
  ASSERT_EQ(files, (std::vector<std::string>{"run.mkv", "v.jsonl"})) << "no temporary file left";

  // One frame per retrace of the run, each stamped with the retrace's time (the container
  // keeps milliseconds).
  const std::uint64_t end = exit_ns(dir_ / "v.jsonl");
  std::uint64_t retraces = 0;
  while (retrace_ns(retraces) <= end) ++retraces;
  ASSERT_GT(retrace_ns(retraces), end + 1'000) << "a retrace too near the end to count";
  const std::vector<std::int64_t> pts = packet_pts(video, "v");
  ASSERT_EQ(pts.size(), retraces);
  for (std::uint64_t k = 0; k < retraces; ++k) {
    const auto ms = static_cast<std::int64_t>((retrace_dot(k) * 1'000 * 2 + dot_hz) / (2 * dot_hz));
    ASSERT_EQ(pts[k], ms) << "retrace " << k;
  }

  // Three moments, in the text mode of the start and in the intro's own pictures, against what
  // a render without the video shows there.
  const std::vector<int> frames = {3, 300, static_cast<int>(retraces) - 2};
  std::string moments;
  for (const int k : frames)
    moments += (moments.empty() ? "" : ",") + seconds(retrace_ns(static_cast<std::uint64_t>(k)));
  const fs::path shots = dir_ / "shots";
  const CommandResult snapped =
      mode13("render --key-at 1 --out " + shots.string() + " --snap-at " + moments + " --wav " +
             (shots / "run.wav").string() + " --trace " + (shots / "t.jsonl").string());
  ASSERT_EQ(snapped.code, 0) << snapped.output;
  EXPECT_TRUE(slurp(shots / "t.jsonl") == slurp(dir_ / "v.jsonl")) << "the video changed the run";
  const auto decoded = decoded_frames(video, frames, small_width, small_height);
  ASSERT_EQ(decoded.size(), frames.size());
  std::vector<int> widths;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::uint64_t us = retrace_ns(static_cast<std::uint64_t>(frames[i])) / 1'000;
    char name[32];
    std::snprintf(name, sizeof name, "at-%09lluus.png", static_cast<unsigned long long>(us));
    const view::IndexedImage snap = formats::read_indexed_png(shots / name);
    widths.push_back(snap.width);
    EXPECT_EQ(differing(decoded[i], framed(snap, small_width, small_height)), 0u)
        << "retrace " << frames[i];
  }
  EXPECT_EQ(widths.front(), 720) << "the first moment shows the text mode";
  EXPECT_EQ(widths[1], 320) << "the second the picture";

  // The sound: the WAV file's samples, every one.
  const fs::path pcm = dir_ / "sound.pcm";
  ASSERT_EQ(
      run_shell("ffmpeg -v error -y -i " + video.string() + " -map 0:a -f s16le " + pcm.string())
          .code,
      0);
  const std::string decoded_sound = slurp(pcm);
  const std::string wav = wav_data(shots / "run.wav");
  ASSERT_GT(wav.size(), 700'000u);
  EXPECT_EQ(decoded_sound.size(), wav.size());
  EXPECT_TRUE(decoded_sound == wav) << "the samples differ";
}

TEST_F(Video, AtAFixedRateEachFrameShowsTheRetraceBegunLastBeforeItsMoment) {
  const fs::path video = dir_ / "run30.mkv";
  const CommandResult made = mode13("render --key-at 1 --fps 30 --video-scale 1 --video " +
                                    video.string() + " --trace " + (dir_ / "v.jsonl").string());
  ASSERT_EQ(made.code, 0) << made.output;
  const std::uint64_t end = exit_ns(dir_ / "v.jsonl");
  // Frame j at j / 30 s, the first nanosecond at or after it, while the run lasts.
  const auto moment = [](std::uint64_t j) { return (j * 1'000'000'000 + 29) / 30; };
  std::uint64_t count = 0;
  while (moment(count) < end) ++count;
  const std::vector<std::int64_t> pts = packet_pts(video, "v");
  ASSERT_EQ(pts.size(), count);
  for (std::uint64_t j = 0; j < count; ++j) {
    ASSERT_EQ(pts[j], static_cast<std::int64_t>((j * 1'000 * 2 + 30) / 60)) << "frame " << j;
  }
  // Frame 0 is the screen the intro starts from; the others the last retrace before them.
  const std::vector<int> frames = {0, 100, 200};
  std::vector<std::uint64_t> shown;
  std::string moments;
  for (const int j : frames) {
    std::uint64_t at = 0;
    for (std::uint64_t k = 0; retrace_ns(k) <= moment(static_cast<std::uint64_t>(j)); ++k) {
      at = retrace_ns(k);
    }
    shown.push_back(at);
    moments += (moments.empty() ? "" : ",") + seconds(at);
  }
  const fs::path shots = dir_ / "shots";
  ASSERT_EQ(mode13("render --key-at 1 --out " + shots.string() + " --snap-at " + moments).code, 0);
  const auto decoded = decoded_frames(video, frames, small_width, small_height);
  ASSERT_EQ(decoded.size(), frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "at-%09lluus.png",
                  static_cast<unsigned long long>(shown[i] / 1'000));
    EXPECT_EQ(differing(decoded[i],
                        framed(formats::read_indexed_png(shots / name), small_width, small_height)),
              0u)
        << "frame " << frames[i];
  }
}

TEST_F(Video, TheH264FramesShowTheSnapshotsWithinTheEncodersLoss) {
  // 4:2:0 and a lossy encoder: each frame near its picture on average, not exact.
  const fs::path video = dir_ / "run.mp4";
  ASSERT_EQ(mode13("render --key-at 1 --video-size 320x240 --video " + video.string()).code, 0);
  const std::vector<int> frames = {3, 250, 500};
  std::string moments;
  for (const int k : frames) {
    moments += (moments.empty() ? "" : ",") + seconds(retrace_ns(static_cast<std::uint64_t>(k)));
  }
  const fs::path shots = dir_ / "shots";
  ASSERT_EQ(mode13("render --key-at 1 --out " + shots.string() + " --snap-at " + moments).code, 0);
  const auto decoded = decoded_frames(video, frames, small_width, small_height);
  ASSERT_EQ(decoded.size(), frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    char name[32];
    std::snprintf(
        name, sizeof name, "at-%09lluus.png",
        static_cast<unsigned long long>(retrace_ns(static_cast<std::uint64_t>(frames[i])) / 1'000));
    const std::vector<std::uint32_t> expected =
        framed(formats::read_indexed_png(shots / name), small_width, small_height);
    double error = 0;
    for (std::size_t p = 0; p < expected.size(); ++p) {
      for (int shift = 0; shift < 24; shift += 8) {
        error += std::abs(static_cast<int>((decoded[i][p] >> shift) & 0xFF) -
                          static_cast<int>((expected[p] >> shift) & 0xFF));
      }
    }
    EXPECT_LT(error / static_cast<double>(expected.size() * 3), 6.0) << "retrace " << frames[i];
  }
}

TEST_F(Video, AGifsFramesAreTheDisplaysColoursExactly) {
  // Each pixel the emulated pixel its centre falls in, its colour the DAC's: exact where the
  // scale is a whole multiple (640x400 would not be 4:3; 640x480 the row its centre falls in).
  const fs::path video = dir_ / "run.gif";
  ASSERT_EQ(mode13("render --key-at 1 --video-size 640x480 --video " + video.string()).code, 0);
  const std::vector<int> frames = {150, 300};
  std::string moments;
  for (const int j : frames) {
    std::uint64_t at = 0;
    for (std::uint64_t k = 0; retrace_ns(k) <= static_cast<std::uint64_t>(j) * 20'000'000; ++k) {
      at = retrace_ns(k);
    }
    moments += (moments.empty() ? "" : ",") + seconds(at);
  }
  const fs::path shots = dir_ / "shots";
  ASSERT_EQ(mode13("render --key-at 1 --out " + shots.string() + " --snap-at " + moments).code, 0);
  const auto decoded = decoded_frames(video, frames, 640, 480);
  ASSERT_EQ(decoded.size(), frames.size());
  std::vector<fs::path> snaps;
  for (const auto& entry : fs::directory_iterator(shots)) snaps.push_back(entry.path());
  std::ranges::sort(snaps);
  ASSERT_EQ(snaps.size(), frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const view::IndexedImage snap = formats::read_indexed_png(snaps[i]);
    ASSERT_EQ(snap.width, 320);
    std::size_t wrong = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const view::Rgb8 c = snap.palette[snap.pixels[static_cast<std::size_t>(
            ((2 * y + 1) * 200 / 960) * 320 + x / 2)]];
        const std::uint32_t expected =
            (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2];
        wrong += decoded[i][static_cast<std::size_t>(y * 640 + x)] != expected ? 1 : 0;
      }
    }
    EXPECT_EQ(wrong, 0u) << "frame " << frames[i];
  }
}

// The moment of a stream's ("v" or "a") first decoded frame, in seconds: a decoder drops an
// encoder's priming samples (AAC's 1,024, Opus's pre-skip), so the sound's first frame is its
// first sample.
double first_frame_time(const fs::path& file, const char* stream) {
  const CommandResult r =
      run_shell("ffprobe -v error -select_streams " + std::string(stream) +
                " -read_intervals %+#8 -show_entries frame=pts_time -of csv=p=0 " + file.string());
  EXPECT_EQ(r.code, 0) << r.output;
  const std::vector<std::string> lines = lines_of(r.output);
  if (lines.empty() || lines.front().empty()) {
    ADD_FAILURE() << file << ": no frame in stream " << stream;
    return -1;
  }
  return std::stod(lines.front());
}

TEST_F(Video, PictureAndSoundStartTogetherInEveryContainer) {
  // The first frame shows retrace 0 at its moment (the containers keep milliseconds), and the
  // sound's first sample is the one at power-on: neither moved by the other's encoder.
  const double retrace0 = static_cast<double>(retrace_dot(0)) / static_cast<double>(dot_hz);
  for (const char* name : {"run.mp4", "run.webm", "run.mkv"}) {
    const fs::path video = dir_ / name;
    const CommandResult made =
        mode13("render --key-at 0 --video-size 320x240 --video " + video.string());
    ASSERT_EQ(made.code, 0) << name << ": " << made.output;
    const double picture = first_frame_time(video, "v");
    const double sound = first_frame_time(video, "a");
    EXPECT_NEAR(picture, retrace0, 0.0005) << name;
    EXPECT_NEAR(sound, 0.0, 0.0005) << name;
    EXPECT_NEAR(picture - sound, retrace0, 0.0005) << name;
  }
}

TEST_F(Video, TheSoundStreamSaysWhichSpeakerMadeIt) {
  // Matroska and WebM name the track and tag it; MP4 names a track by its handler.
  struct Case {
    const char* name;
    const char* speaker;
    const char* entry;
  };
  for (const Case c : {Case{"run.mp4", "", "stream_tags=handler_name"},
                       Case{"run.webm", "--speaker piezo", "stream_tags=title,comment"},
                       Case{"run.mkv", "--speaker raw", "stream_tags=title,comment"}}) {
    const fs::path video = dir_ / c.name;
    const CommandResult made = mode13("render --key-at 0 --video-size 320x240 --video " +
                                      video.string() + " " + c.speaker);
    ASSERT_EQ(made.code, 0) << c.name << ": " << made.output;
    const CommandResult tags = run_shell("ffprobe -v error -select_streams a -show_entries " +
                                         std::string(c.entry) + " -of csv=p=0 " + video.string());
    ASSERT_EQ(tags.code, 0) << tags.output;
    const std::string label = std::string(c.speaker).empty()
                                  ? "cone"
                                  : std::string(c.speaker).substr(std::string("--speaker ").size());
    const std::string said = "mode13 speaker " + label + " v1";
    std::string expected = said;
    if (std::string(c.entry).find(',') != std::string::npos) expected += "," + said;
    EXPECT_EQ(lines_of(tags.output).front(), expected) << c.name;
  }
}

TEST_F(Video, AnEncoderTellsOnlyWarnings) {
  // FFmpeg's log and the encoders' own (x265 and SVT-AV1 write theirs to stderr themselves) are
  // kept at warnings: a render that nothing went wrong with prints its summary and no more. The
  // test card with no transitions, for a short run; a frame of 720 lines, below which x265 warns
  // that it works differently.
  std::vector<std::uint8_t> image = image::make_test_card_image();
  image[0x61A2] = 0;
  image[0x61A3] = 0;
  image[0x61A4] = 0;
  const fs::path card = write("short.bin", image);
  const std::pair<const char*, const char*> cases[] = {
      {"run.mp4", ""}, {"run.webm", ""},        {"run.mkv", ""},
      {"run.gif", ""}, {"x265.mkv", "libx265"}, {"svt.mkv", "libsvtav1"},
  };
  for (const auto& [file, codec] : cases) {
    std::string arguments = "render " + card.string() +
                            " --key-at 0 --video-size 1280x720 --fps 30 --video " +
                            (dir_ / file).string();
    if (*codec != 0) arguments += std::string(" --video-codec ") + codec;
    // x265 leaves an allocation of its own at exit, which is no leak of mode13's.
    const CommandResult r =
        test_support::mode13_apart(arguments, dir_ / "err.txt", "ASAN_OPTIONS=detect_leaks=0 ");
    EXPECT_EQ(r.code, 0) << file << ": " << r.err;
    EXPECT_EQ(r.err, "") << file;
    EXPECT_NE(r.output.find("video: "), std::string::npos) << file << ": " << r.output;
  }
}

struct Refusal {
  const char* name;
  const char* arguments;  // {dir} is the scratch folder
  // A part of the expected error line, searched for anywhere in it.
  const char* message;
};

TEST_F(Video, WhatCannotBeWrittenIsRefusedInOneLineAndLeavesNoFile) {
  const Refusal cases[] = {
      {"unknown extension", "--video {dir}/run.avi", "no video format for the extension '.avi'"},
      {"codec FFmpeg lacks", "--video {dir}/run.mp4 --video-codec no-such-codec",
       "no video encoder 'no-such-codec'"},
      {"audio codec as picture", "--video {dir}/run.mkv --video-codec flac",
       "no video encoder 'flac'"},
      {"folder missing", "--video {dir}/missing/run.mp4", "cannot be written"},
      {"odd frame", "--video {dir}/run.mp4 --video-size 321x240", "both sides must be even"},
      {"no size", "--video {dir}/run.mp4 --video-size big", "not WIDTHxHEIGHT"},
      {"gif too fast", "--video {dir}/run.gif --fps 60", "--fps 50 or 30"},
      {"snapshots without a folder", "--video {dir}/run.mp4 --snap-at 1", "--snap-at needs --out"},
  };
  for (const Refusal& c : cases) {
    std::string arguments = c.arguments;
    for (std::size_t at; (at = arguments.find("{dir}")) != std::string::npos;) {
      arguments.replace(at, 5, dir_.string());
    }
    const fs::path err = dir_ / "err.txt";
    const CommandResult r = test_support::mode13_apart("render --key-at 0 " + arguments, err);
    EXPECT_EQ(r.code, 2) << c.name;
    EXPECT_EQ(lines_of(r.err).size(), 1u) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("mode13 render: "), std::string::npos) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    std::vector<fs::path> left;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) left.push_back(entry.path());
    EXPECT_TRUE(left.empty()) << c.name << ": " << left.front();
  }
}

TEST_F(Video, AWriteThatFailsOnTheWayEndsTheRunAndLeavesNoFile) {
  // A file size limit of 500 KiB, its signal ignored, so that writes past it fail as on a full
  // disk. The error is the one line, though the sound's encoder still held frames.
  for (const char* name : {"run.mkv", "run.mp4", "run.webm"}) {
    const fs::path err = dir_ / "err.txt";
    const CommandResult r =
        run_shell("trap '' XFSZ; ulimit -f 500; " + test_support::mode13_binary() +
                  " render --key-at 1 --video " + (dir_ / name).string() + " 2>" + err.string());
    const std::string message = slurp(err);
    fs::remove(err);
    EXPECT_EQ(r.code, 1) << name;
    EXPECT_EQ(lines_of(message).size(), 1u) << message;
    EXPECT_NE(message.find("mode13 render: " + (dir_ / name).string() + ": "), std::string::npos)
        << message;
    EXPECT_TRUE(fs::is_empty(dir_)) << name << ": a file left behind";
  }
}

// ---- in a browser ----

// Debian's Chromium, headless, on a fresh profile; killed with its whole process group.
class Chromium {
 public:
  Chromium(const std::string& url, const fs::path& profile) {
    std::vector<std::string> args = {"/usr/bin/chromium",
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--mute-audio",
                                     "--autoplay-policy=no-user-gesture-required",
                                     "--user-data-dir=" + profile.string()};
    if (geteuid() == 0) args.emplace_back("--no-sandbox");  // as root it will not start with one
    args.push_back(url);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (!std::string_view(*e).starts_with("TMPDIR=")) env.emplace_back(*e);
    }
    env.push_back("TMPDIR=" + temporary_.path().string());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &files, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
  }
  ~Chromium() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    for (int i = 0; i < 50; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        kill(-pid_, SIGKILL);  // any helper left behind
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool started() const { return pid_ > 0; }

 private:
  test_support::BrowserTemporaryFolder temporary_;  // goes after the browser has been killed
  pid_t pid_ = -1;
};

// Loads each video in a <video>, plays a second of it, and the GIF in an <img> and through
// ImageDecoder; posts "name key value" lines back.
constexpr const char* player_page = R"(<!doctype html>
<html><body><script>
const lines = [];
function video(name) {
  return new Promise(resolve => {
    const v = document.createElement('video');
    v.muted = true;
    v.onerror = () => { lines.push(name + ' error ' + (v.error ? v.error.code : 0)); resolve(); };
    v.onloadedmetadata = () => {
      lines.push(name + ' duration ' + v.duration);
      lines.push(name + ' width ' + v.videoWidth);
      lines.push(name + ' height ' + v.videoHeight);
      v.play().catch(e => { lines.push(name + ' error play'); resolve(); });
    };
    v.ontimeupdate = () => {
      if (v.currentTime >= 1) { lines.push(name + ' played ' + v.currentTime); v.pause(); resolve(); }
    };
    v.src = name;
    document.body.appendChild(v);
  });
}
async function gif(name) {
  await new Promise(resolve => {
    const img = new Image();
    img.onload = () => { lines.push(name + ' width ' + img.naturalWidth); resolve(); };
    img.onerror = () => { lines.push(name + ' error 1'); resolve(); };
    img.src = name;
  });
  const bytes = await (await fetch(name)).arrayBuffer();
  const decoder = new ImageDecoder({data: bytes, type: 'image/gif'});
  await decoder.tracks.ready;
  await decoder.completed;
  const track = decoder.tracks.selectedTrack;
  let us = 0;
  for (let i = 0; i < track.frameCount; ++i) us += (await decoder.decode({frameIndex: i})).image.duration;
  lines.push(name + ' frames ' + track.frameCount);
  lines.push(name + ' duration ' + us / 1e6);
}
(async () => {
  try { await video('run.mp4'); await video('run.webm'); await gif('run.gif'); }
  catch (e) { lines.push('page error ' + e); }
  await fetch('/result', {method: 'POST', body: lines.join('\n')});
})();
</script></body></html>
)";

TEST_F(Video, TheBuiltInIntroPlaysInChromiumAsMp4WebmAndGif) {
  ASSERT_TRUE(fs::exists("/usr/bin/chromium")) << "Debian's chromium (scripts/install-deps)";
  const fs::path site = dir_ / "site";
  fs::create_directories(site);
  for (const char* name : {"run.mp4", "run.webm", "run.gif"}) {
    const CommandResult r =
        mode13("render --key-at 1 --video-size 320x240 --video " + (site / name).string() +
               " --trace " + (dir_ / "t.jsonl").string());
    ASSERT_EQ(r.code, 0) << name << ": " << r.output;
  }
  // The three renders overwrite one trace, so this is the length of the last. It serves for all
  // three files because the key time, and with it the run, is the same.
  const double length = static_cast<double>(exit_ns(dir_ / "t.jsonl")) / 1e9;
  write("site/index.html", player_page);

  // Declared outside the block below so that it outlives the browser, which is shut down at the
  // block's end, before the results are judged.
  test_support::LoopbackServer server({site});
  std::optional<std::string> result;
  {
    const Chromium browser(server.url("index.html"), dir_ / "profile");
    ASSERT_TRUE(browser.started());
    result = server.wait_for_result(std::chrono::seconds(60));
  }
  ASSERT_TRUE(result.has_value()) << "the page reported nothing within a minute";
  std::map<std::string, double> found;
  for (const std::string& line : lines_of(*result)) {
    std::istringstream in(line);
    std::string name;
    std::string key;
    std::string value;
    in >> name >> key >> value;
    EXPECT_NE(key, "error") << line;
    // Error lines may carry text where a number is expected, as in "error play", and stod would
    // throw on it. They have already failed the test in the line above.
    if (key != "error" && name != "page") found[name + " " + key] = std::stod(value);
  }
  for (const char* name : {"run.mp4", "run.webm"}) {
    const std::string n = name;
    // Indexing the map creates a missing entry as 0, so a value the page did not report shows up
    // as a failed expectation, not as an exception.
    EXPECT_NEAR(found[n + " duration"], length, 0.05) << n << "\n" << *result;
    EXPECT_EQ(found[n + " width"], 320) << n;
    EXPECT_EQ(found[n + " height"], 240) << n;
    EXPECT_GE(found[n + " played"], 1.0) << n << " did not play";
  }
  // 50 frames a second, each two hundredths: the run's length to the frame.
  EXPECT_EQ(found["run.gif width"], 320);
  // The count may be one off because the traced end is cut to the microsecond. The tolerance on
  // the duration is one frame of 0.02 s and a little for rounding.
  EXPECT_NEAR(found["run.gif frames"], std::ceil(length * 50), 1.0);
  EXPECT_NEAR(found["run.gif duration"], length, 0.021);
}

}  // namespace
