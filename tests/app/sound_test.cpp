// The speaker end to end: mode13 render --wav on fixture songs, measured in the WAV file
// against the trace and against 1,193,182 / divisor.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "image/intro_image.h"
#include "image/test_card_image.h"
#include "support/frequency_analysis.h"
#include "support/mode13_command.h"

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
  const CommandResult r = render(song_image(song), 11.0, "");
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
  // 15,909 Hz heard), 3.3 s each, with --speaker raw (the default), s16 and f32.
  const fs::path image = song_image({{7, 1, 0, 60}, {0, 0, 0, 6}, {8, 12, 0, 60}, {0, 0, 0, 6}});
  for (const std::string format : {"s16", "f32"}) {
    const CommandResult r = render(image, 7.4, "--speaker raw --wav-format " + format);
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
      EXPECT_GE(m.other_db, format == "s16" ? 90.0 : 100.0)
          << format << " " << heard << " Hz: at " << m.other_hz << " Hz";
      std::printf("%s, %.1f Hz: the strongest non-harmonic component is %.1f dB down (%.0f Hz)\n",
                  format.c_str(), heard, m.other_db, m.other_hz);
    }
  }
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
  const CommandResult r = render(image, 2.5, "");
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
