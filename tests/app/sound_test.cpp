// The speaker end to end: mode13 render --wav on fixture songs, measured in the WAV file
// against the trace and against 1,193,182 / divisor.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "image/intro_image.h"
#include "image/test_card_image.h"
#include "pc/timing.h"
#include "support/frequency_analysis.h"
#include "support/mode13_command.h"
#include "support/reference_speaker.h"

namespace {

namespace fs = std::filesystem;

constexpr double rate = 48'000;
constexpr double pit_hz = 1'193'182;

using test_support::CommandResult;
using test_support::mode13;
using test_support::slurp;

// A WAV file as the RIFF format lays it out, read here on its own terms.
struct Wav {
  std::uint16_t format = 0;  // 1 PCM, 3 IEEE float
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t bits = 0;
  bool has_fact = false;
  std::uint32_t fact_samples = 0;
  std::string comment;         // ICMT of a LIST chunk of INFO, without its terminating zero
  std::vector<float> samples;  // in full scale
};

std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  }
  return v;
}

Wav read_wav(const fs::path& path) {
  const std::string b = slurp(path);
  Wav wav;
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  EXPECT_EQ(le(b, 4, 4), b.size() - 8);
  EXPECT_EQ(b.substr(8, 4), "WAVE");
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::string id = b.substr(at, 4);
    const std::uint32_t size = le(b, at + 4, 4);
    const std::size_t body = at + 8;
    if (id == "fmt ") {
      wav.format = static_cast<std::uint16_t>(le(b, body, 2));
      wav.channels = static_cast<std::uint16_t>(le(b, body + 2, 2));
      wav.rate = le(b, body + 4, 4);
      EXPECT_EQ(le(b, body + 12, 2), wav.channels * (le(b, body + 14, 2) / 8));  // block align
      wav.bits = static_cast<std::uint16_t>(le(b, body + 14, 2));
    } else if (id == "LIST" && b.substr(body, 4) == "INFO") {
      for (std::size_t sub = body + 4; sub + 8 <= body + size;) {
        const std::uint32_t length = le(b, sub + 4, 4);
        if (b.substr(sub, 4) == "ICMT") {
          wav.comment = b.substr(sub + 8, length);
          EXPECT_EQ(wav.comment.back(), '\0');
          wav.comment.pop_back();
        }
        sub += 8 + length + (length & 1);
      }
    } else if (id == "fact") {
      wav.has_fact = true;
      wav.fact_samples = le(b, body, 4);
    } else if (id == "data") {
      EXPECT_EQ(body + size, b.size());
      const std::size_t width = wav.bits / 8;
      for (std::size_t i = body; i + width <= body + size; i += width) {
        if (wav.format == 1) {
          wav.samples.push_back(static_cast<float>(static_cast<std::int16_t>(le(b, i, 2))) /
                                32'767.0f);
        } else {
          const std::uint32_t bits = le(b, i, 4);
          float f = 0;
          std::memcpy(&f, &bits, 4);
          wav.samples.push_back(f);
        }
      }
    }
    at = body + size + (size & 1);
  }
  return wav;
}

// One traced event: its time in microseconds and its line.
struct Line {
  std::int64_t t;
  std::string text;
};

std::vector<Line> trace_lines(const fs::path& path, const std::string& event) {
  std::vector<Line> out;
  std::istringstream in(slurp(path));
  for (std::string line; std::getline(in, line);) {
    if (event.empty() || line.find("\"ev\": \"" + event + "\"") != std::string::npos) {
      out.push_back({std::stoll(line.substr(6)), line});
    }
  }
  return out;
}

struct Note {
  std::uint8_t octave;
  std::uint8_t pitch;
  std::uint8_t articulation;
  int ticks;
};

class Sound : public test_support::ScratchFolderTest {
 protected:
  // The test card image with its song replaced by `song`, the music on from the start.
  fs::path song_image(const std::vector<Note>& song, std::uint8_t picture_transition = 0) {
    std::vector<std::uint8_t> bytes = image::make_test_card_image();
    const image::IntroImage image(image::IntroImage::Bytes(bytes.data(), image::image_size), 0);
    std::ranges::fill(image.song(), std::uint8_t{0});
    image.song_event_count() = static_cast<std::uint16_t>(song.size());
    for (std::size_t k = 0; k < song.size(); ++k) {
      const image::NoteEvent e = image.note_event(k);
      e.octave = song[k].octave;
      e.pitch_articulation = static_cast<std::uint8_t>(song[k].pitch << 4 | song[k].articulation);
      e.duration = static_cast<std::uint16_t>(48 * song[k].ticks);
    }
    image.music_switch() = 1;
    image.picture_transition() = picture_transition;
    return write("song.bin", bytes);
  }
  CommandResult render(const fs::path& image, double key_at, const std::string& extra) {
    return mode13("render " + image.string() + " --out " + (dir_ / "out").string() + " --key-at " +
                  std::to_string(key_at) + " --trace " + (dir_ / "t.jsonl").string() + " --wav " +
                  (dir_ / "s.wav").string() + " " + extra);
  }
};

// Where the signal first rises through half the drive level (0.25 of full scale) at or after
// sample `from`, in microseconds, between samples.
double rise_at(const std::vector<float>& s, std::size_t from) {
  for (std::size_t n = from; n + 1 < s.size(); ++n) {
    if (s[n] < 0.25f && s[n + 1] >= 0.25f) {
      const double frac = (0.25 - s[n]) / (s[n + 1] - s[n]);
      return (static_cast<double>(n) + frac) / rate * 1e6;
    }
  }
  return -1;
}

TEST_F(Sound, EachNoteHasItsPitchAndStartsWhereTheTraceSaysTheSpeakerDid) {
  // Octaves 0 to 8, each note 20 ticks at full length, a rest of 4 ticks after it.
  struct Expected {
    Note note;
    std::uint32_t divisor;  // floor(1,193,180 / the frequency next_note computes)
  };
  const std::vector<Expected> expected{
      {{0, 1, 0, 20}, 36'156},   // 33 Hz
      {{1, 10, 0, 20}, 10'946},  // 109 Hz
      {{2, 5, 0, 20}, 7'231},    // 165 Hz
      {{3, 10, 0, 20}, 2'711},   // 440 Hz
      {{4, 8, 0, 20}, 1'523},    // 783 Hz
      {{5, 3, 0, 20}, 1'015},    // 1,175 Hz
      {{6, 12, 0, 20}, 302},     // 3,950 Hz
      {{7, 1, 0, 20}, 285},      // 4,186 Hz
      {{8, 12, 0, 20}, 75},      // 15,803 Hz
  };
  std::vector<Note> song;
  for (const Expected& e : expected) {
    song.push_back(e.note);
    song.push_back({0, 0, 0, 4});
  }
  // The drive itself, whose edges cross half its level where the trace says they fall.
  const CommandResult r = render(song_image(song), 11.0, "--speaker raw");
  ASSERT_EQ(r.code, 0) << r.output;
  const Wav wav = read_wav(dir_ / "s.wav");
  ASSERT_EQ(wav.format, 1);
  const std::vector<Line> on = [&] {
    std::vector<Line> lines;
    for (const Line& l : trace_lines(dir_ / "t.jsonl", "speaker")) {
      if (l.text.find("\"on\": true") != std::string::npos) lines.push_back(l);
    }
    return lines;
  }();
  ASSERT_GE(on.size(), expected.size());  // the song starts over in the exit
  double worst_pitch = 0;
  double worst_onset = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const double heard = pit_hz / expected[i].divisor;
    // The onset: within one sample of the traced time (which is cut to the microsecond).
    const auto near = static_cast<std::size_t>(static_cast<double>(on[i].t) * rate / 1e6) - 40;
    const double onset = rise_at(wav.samples, near);
    EXPECT_NEAR(onset, static_cast<double>(on[i].t) + 0.5, 1e6 / rate) << heard << " Hz";
    worst_onset = std::max(worst_onset, std::abs(onset - static_cast<double>(on[i].t) - 0.5));
    // The pitch, over 0.68 s from 0.2 s into the note.
    const auto start = static_cast<std::size_t>((onset / 1e6 + 0.2) * rate);
    const std::span<const float> part(wav.samples.data() + start, 32'768);
    const double hz = test_support::measure_tone(part, rate, heard, 4).hz;
    EXPECT_NEAR(hz / heard, 1.0, 1e-5) << heard << " Hz";  // 0.1 % asked; one count is 2.8e-5
    worst_pitch = std::max(worst_pitch, std::abs(hz / heard - 1));
  }
  std::printf("pitch within %.2g of 1,193,182 / divisor; onsets within %.2f us of the trace\n",
              worst_pitch, worst_onset);
}

TEST_F(Sound, SteadyTonesHaveNoAliasingInTheWavFile) {
  // The octave 7 C (4,186 Hz asked, 4,186.6 Hz heard) and the highest note (15,803 Hz asked,
  // 15,909 Hz heard), 3.3 s each, s16 and f32, for the drive itself and through the cone (the
  // default), which must not lift what little the band-limited edges leave of the harmonics
  // above 24 kHz.
  const fs::path image = song_image({{7, 1, 0, 60}, {0, 0, 0, 6}, {8, 12, 0, 60}, {0, 0, 0, 6}});
  for (const std::string model : {"raw", "cone"}) {
    for (const std::string format : {"s16", "f32"}) {
      const CommandResult r = render(image, 7.4, "--speaker " + model + " --wav-format " + format);
      ASSERT_EQ(r.code, 0) << r.output;
      const Wav wav = read_wav(dir_ / "s.wav");
      const std::vector<Line> on = trace_lines(dir_ / "t.jsonl", "note");
      ASSERT_GE(on.size(), 2u);
      for (std::size_t i = 0; i < 2; ++i) {
        const double heard = pit_hz / (i == 0 ? 285 : 75);
        const auto start =
            static_cast<std::size_t>((static_cast<double>(on[i].t) / 1e6 + 0.5) * rate);
        const std::span<const float> part(wav.samples.data() + start, 131'072);
        const test_support::ToneMeasure m = test_support::measure_tone(part, rate, heard);
        // The cone sounds the highest note 28 dB down, where the rounding to 16 bits of
        // its samples, which repeat every three samples or so, leaves tones of its own about
        // 80 dB below it: the aliasing floor is measured in f32 there.
        if (format == "s16" && model == "cone" && i == 1) continue;
        EXPECT_GE(m.other_db, format == "s16" ? 90.0 : 100.0)
            << model << ", " << format << " " << heard << " Hz: at " << m.other_hz << " Hz";
        std::printf(
            "%s, %s, %.1f Hz: the strongest non-harmonic component is %.1f dB down (%.0f Hz)\n",
            model.c_str(), format.c_str(), heard, m.other_db, m.other_hz);
      }
    }
  }
}

TEST_F(Sound, EachModelIsItsTableAppliedToTheRawDrive) {
  // Notes from the lowest octave to the highest, a rest between, in f32: each model's samples
  // against the table worked afresh (test_support::ReferenceSpeaker, double precision,
  // from rest) over the raw drive's samples of the same run.
  const fs::path image = song_image({{0, 1, 0, 6},
                                     {0, 0, 0, 2},
                                     {3, 10, 0, 6},
                                     {5, 3, 5, 6},
                                     {0, 0, 0, 1},
                                     {7, 1, 0, 6},
                                     {8, 12, 0, 6},
                                     {0, 0, 0, 3}});
  const CommandResult raw_run = render(image, 2.5, "--speaker raw --wav-format f32");
  ASSERT_EQ(raw_run.code, 0) << raw_run.output;
  const Wav raw = read_wav(dir_ / "s.wav");
  EXPECT_EQ(raw.comment, "mode13 speaker raw v1");
  const std::vector<double> drive(raw.samples.begin(), raw.samples.end());
  for (const std::string model : {"cone", "piezo", "lineout"}) {
    const CommandResult r = render(image, 2.5, "--speaker " + model + " --wav-format f32");
    ASSERT_EQ(r.code, 0) << r.output;
    const Wav wav = read_wav(dir_ / "s.wav");
    EXPECT_EQ(wav.comment, "mode13 speaker " + model + " v1");
    ASSERT_EQ(wav.samples.size(), drive.size()) << model;
    const std::vector<double> expected = test_support::ReferenceSpeaker(model).filter(drive);
    double worst = 0;
    double loudest = 0;
    for (std::size_t n = 0; n < expected.size(); ++n) {
      worst = std::max(worst, std::abs(wav.samples[n] - expected[n]));
      loudest = std::max(loudest, std::abs(expected[n]));
    }
    EXPECT_LT(worst, 1e-5) << model;
    EXPECT_GT(loudest, 0.1) << model;
    std::printf("%s: within %.2g of full scale of its table over %zu samples\n", model.c_str(),
                worst, drive.size());
  }
}

TEST_F(Sound, AWavWithoutASpeakerIsTheConeAndSaysSo) {
  const fs::path image = song_image({{3, 10, 0, 10}, {0, 0, 0, 2}});
  const CommandResult plain = render(image, 1.5, "");
  ASSERT_EQ(plain.code, 0) << plain.output;
  EXPECT_NE(plain.output.find("s16, cone v1 speaker"), std::string::npos) << plain.output;
  const Wav by_default = read_wav(dir_ / "s.wav");
  EXPECT_EQ(by_default.comment, "mode13 speaker cone v1");
  for (const std::string name : {"cone", "cone-v1"}) {
    ASSERT_EQ(render(image, 1.5, "--speaker " + name).code, 0);
    const Wav cone = read_wav(dir_ / "s.wav");
    EXPECT_EQ(cone.samples, by_default.samples) << name;
    EXPECT_EQ(cone.comment, "mode13 speaker cone v1") << name;
  }
  ASSERT_EQ(render(image, 1.5, "--speaker raw").code, 0);
  EXPECT_NE(read_wav(dir_ / "s.wav").samples, by_default.samples);
  for (const std::string bad : {"--speaker cone-v2", "--speaker Cone", "--speaker-step-at x"}) {
    const CommandResult r = render(image, 1.0, bad);
    EXPECT_EQ(r.code, 2) << bad;
    EXPECT_NE(r.output.find(bad.substr(0, bad.find(' '))), std::string::npos) << r.output;
  }
}

TEST_F(Sound, AScriptedStepFadesToTheNextModelAtTheRetraceAfterItsMoment) {
  // One long note; from the cone to the piezo at the first retrace from 1.03 s.
  const fs::path image = song_image({{4, 8, 0, 60}});
  const auto run = [&](const std::string& extra) {
    const CommandResult r = render(image, 2.0, "--wav-format f32 " + extra);
    EXPECT_EQ(r.code, 0) << r.output;
    return read_wav(dir_ / "s.wav");
  };
  const Wav cone = run("--speaker cone");
  const Wav piezo = run("--speaker piezo");
  const Wav stepped = run("--speaker cone --speaker-step-at 1.03");
  EXPECT_EQ(stepped.comment,
            "mode13 speaker cone v1; the model steps to the next at the retraces from 1.03 s");
  ASSERT_EQ(stepped.samples.size(), cone.samples.size());
  // The first retrace from 1.03 s, and the sample of its moment.
  std::uint64_t frame = 0;
  while (pc::timing::retrace_start(frame) < 1'030'000'000) ++frame;
  const auto at = static_cast<std::size_t>(
      (pc::timing::Wide{pc::timing::retrace_start(frame)} * 48'000 + 999'999'999) / 1'000'000'000);
  const auto differs = [&](std::size_t n) { return stepped.samples[n] != cone.samples[n]; };
  std::size_t first = 0;
  while (first < stepped.samples.size() && !differs(first)) ++first;
  EXPECT_EQ(first, at);
  constexpr std::size_t fade = 480;
  EXPECT_TRUE(std::equal(stepped.samples.begin() + static_cast<long>(at + fade),
                         stepped.samples.end(),
                         piezo.samples.begin() + static_cast<long>(at + fade)));
  EXPECT_NE(stepped.samples[at + fade - 2], piezo.samples[at + fade - 2]);
  // No step larger than the tone's own.
  const auto largest_step = [](const std::vector<float>& s, std::size_t from, std::size_t to) {
    double step = 0;
    for (std::size_t n = from + 1; n < to; ++n) {
      step = std::max(step, std::abs(double{s[n]} - s[n - 1]));
    }
    return step;
  };
  const double own = std::max(largest_step(cone.samples, at - 4'800, at + 4'800),
                              largest_step(piezo.samples, at - 4'800, at + 4'800));
  EXPECT_LE(largest_step(stepped.samples, at - 10, at + fade + 10), own);
}

TEST_F(Sound, InfoPrintsEachModelsResponseFrom20HzTo20kHz) {
  struct Point {
    const char* model;
    double hz;
    double db;  // the models' table; the line input's and the older band's high-pass below it
  };
  for (const Point p :
       {Point{"cone", 100, -36.5}, Point{"cone", 3'000, -1.0}, Point{"cone", 12'000, -19.0},
        Point{"piezo", 450, -25.8}, Point{"piezo-v1", 3'000, 0.0}, Point{"lineout", 20, -1.83},
        Point{"filtered", 100, -4.88}, Point{"raw", 12'000, 0.0}}) {
    const CommandResult r = mode13(std::string("info --speaker-response ") + p.model);
    ASSERT_EQ(r.code, 0) << r.output;
    std::istringstream lines(r.output);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("# " + std::string(p.model).substr(0, std::string(p.model).find('-')) +
                             " v1: magnitude response",
                         0),
              0u)
        << line;
    std::getline(lines, line);
    EXPECT_EQ(line, "# Hz\tdB");
    double first = 0;
    double last = 0;
    double previous = 0;
    int rows = 0;
    std::optional<double> at;
    for (double hz = 0, db = 0; lines >> hz >> db; ++rows) {
      if (rows == 0) first = hz;
      EXPECT_GT(hz, previous);
      previous = last = hz;
      if (std::abs(hz - p.hz) < 0.05) at = db;
    }
    EXPECT_EQ(first, 20.0);
    EXPECT_EQ(last, 20'000.0);
    EXPECT_GT(rows, 240) << p.model;
    ASSERT_TRUE(at.has_value()) << p.model << " at " << p.hz;
    EXPECT_NEAR(*at, p.db, 0.055) << p.model << " at " << p.hz;
  }
  EXPECT_EQ(mode13("info --speaker-response loud").code, 2);
  const CommandResult both = mode13("info some.bin --speaker-response cone");
  EXPECT_EQ(both.code, 2);
  EXPECT_NE(both.output.find("--speaker-response"), std::string::npos) << both.output;
  const CommandResult neither = mode13("info");
  EXPECT_EQ(neither.code, 2);
  EXPECT_NE(neither.output.find("image is required"), std::string::npos) << neither.output;
}

TEST_F(Sound, TheWavCoversTheRunFromPowerOnToTheExit) {
  const fs::path image = song_image({{3, 10, 0, 10}, {0, 0, 0, 2}});
  struct Case {
    std::string format;
    std::uint16_t tag;
    std::uint16_t bits;
  };
  for (const Case& c : {Case{"s16", 1, 16}, Case{"f32", 3, 32}}) {
    const CommandResult r = render(image, 1.5, "--wav-format " + c.format + " --speaker filtered");
    ASSERT_EQ(r.code, 0) << r.output;
    const Wav wav = read_wav(dir_ / "s.wav");
    EXPECT_EQ(wav.format, c.tag) << c.format;
    EXPECT_EQ(wav.channels, 1) << c.format;
    EXPECT_EQ(wav.rate, 48'000u) << c.format;
    EXPECT_EQ(wav.bits, c.bits) << c.format;
    EXPECT_EQ(wav.has_fact, c.format == "f32");
    if (wav.has_fact) {
      EXPECT_EQ(wav.fact_samples, wav.samples.size());
    }
    // As many samples as the run lasted, to the sample (the exit is traced to the microsecond).
    const std::vector<Line> exit = trace_lines(dir_ / "t.jsonl", "exit");
    ASSERT_EQ(exit.size(), 1u);
    EXPECT_NEAR(static_cast<double>(wav.samples.size()), static_cast<double>(exit[0].t) * 0.048,
                1.0)
        << c.format;
    EXPECT_NE(r.output.find("s.wav"), std::string::npos) << r.output;
  }
  for (const std::string bad : {"--wav-format s24", "--speaker loud"}) {
    EXPECT_EQ(render(image, 1.0, bad).code, 2) << bad;
  }
  EXPECT_EQ(mode13("render " + image.string() + " --out " + dir_.string() + " --wav " +
                   (dir_ / "no" / "such" / "dir.wav").string())
                .code,
            2);
}

TEST_F(Sound, TheSongPlaysThroughBothTransitionsAndFallsSilentAfterTheHookIsRemoved) {
  // Picture transition 10 at start-up runs frames for about 1.7 s; so does the exit. The song
  // is one full-length note of one tick: the speaker sounds all the time, a note every tick.
  const fs::path image = song_image({{3, 10, 0, 1}}, 10);
  // The drive itself, which is 0 exactly once the speaker is off (a model's filters ring on).
  const CommandResult r = render(image, 2.5, "--speaker raw");
  ASSERT_EQ(r.code, 0) << r.output;
  const std::vector<Line> all = trace_lines(dir_ / "t.jsonl", "");
  // Notes traced while a transition of `table` runs.
  const auto notes_during = [&](const std::string& table) {
    int notes = 0;
    bool inside = false;
    for (const Line& l : all) {
      if (l.text.find("\"table\": \"" + table + "\"") != std::string::npos) {
        inside = l.text.find("\"phase\": \"begin\"") != std::string::npos;
      }
      if (inside && l.text.find("\"ev\": \"note\"") != std::string::npos) ++notes;
    }
    return notes;
  };
  EXPECT_GE(notes_during("picture"), 25);
  EXPECT_GE(notes_during("exit"), 25);
  // After the tick vector is restored nothing turns the speaker on, and tone_off has turned it
  // off: from there the WAV is silent to its end.
  std::int64_t restored = -1;
  for (const Line& l : all) {
    if (l.text.find("\"ev\": \"vector\"") != std::string::npos) restored = l.t;
  }
  ASSERT_GT(restored, 2'500'000);
  std::int64_t last_change = 0;
  for (const Line& l : all) {
    if (l.text.find("\"ev\": \"speaker\"") == std::string::npos) continue;
    last_change = l.t;
    if (l.t > restored) {
      EXPECT_NE(l.text.find("\"on\": false"), std::string::npos) << l.text;
    }
  }
  const Wav wav = read_wav(dir_ / "s.wav");
  const auto silent_from =
      static_cast<std::size_t>(static_cast<double>(std::max(restored, last_change)) * 0.048) + 40;
  ASSERT_LT(silent_from, wav.samples.size());
  for (std::size_t n = silent_from; n < wav.samples.size(); ++n)
    ASSERT_EQ(wav.samples[n], 0.0f) << n;
}

}  // namespace
