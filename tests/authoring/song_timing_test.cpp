// Songs at their written tempo: the player plays whole ticks (65,536 / 1,193,182 s), so the
// importers give each event the ticks from the tick nearest its written start to the tick
// nearest its written end. Checked over tempos and every note length, plain and dotted, for
// music-macro text and MIDI: every note that sounds starts on the tick nearest its written
// time, a note left out is one whose start and end round to the same tick, and the loop lasts
// its written length to within half a tick.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/midi_song.h"
#include "authoring/music_macro.h"
#include "fixtures.h"

namespace {

using authoring::SongEvent;

constexpr double tick = 65'536.0 / 1'193'182.0;
constexpr int tempos[] = {60, 120, 150, 200, 255};
constexpr int notes = 24;  // each of its own pitch, so that a note left out is told apart

// The note of the k-th event, as the song gives it: MIDI 24 + k, N k + 1.
std::pair<int, int> octave_pitch(int k) {
  return {k / 12, k % 12 + 1};
}

// Checks the events of `notes` notes of `written` ticks each, one after the other.
void expect_on_the_nearest_ticks(const std::vector<SongEvent>& events, double written,
                                 const std::string& what) {
  std::size_t at = 0;
  std::uint64_t start = 0;
  for (int k = 0; k < notes; ++k) {
    const auto first = std::llround(k * written);
    const auto end = std::llround((k + 1) * written);
    if (first == end) continue;  // cannot sound: starts and ends on one tick
    ASSERT_LT(at, events.size()) << what << ": note " << k << " is missing";
    const SongEvent& e = events[at];
    const auto [octave, pitch] = octave_pitch(k);
    ASSERT_EQ(e.octave, octave) << what << ": event " << at << " is not note " << k;
    ASSERT_EQ(e.pitch, pitch) << what << ": event " << at << " is not note " << k;
    EXPECT_EQ(static_cast<long long>(start), first) << what << ": note " << k << " starts late";
    EXPECT_EQ(e.duration % 48, 0) << what << ": note " << k << " is not whole ticks";
    EXPECT_EQ(static_cast<long long>(e.duration / 48), end - first)
        << what << ": note " << k << " ends off its tick";
    start += e.duration / 48;
    ++at;
  }
  EXPECT_EQ(at, events.size()) << what << ": more events than notes that sound";
  EXPECT_LE(std::abs(static_cast<double>(start) - notes * written), 0.5)
      << what << ": the loop plays " << start << " ticks of " << notes * written << " written";
}

TEST(SongTiming, MusicMacroNotesStartOnTheTickNearestTheirWrittenTime) {
  for (const int tempo : tempos) {
    for (int length = 1; length <= 64; ++length) {
      for (int dots = 0; dots <= 2; ++dots) {
        std::string text = fmt::format("T{} L{} ", tempo, length);
        for (int k = 0; k < notes; ++k)
          text += fmt::format("N{}{} ", k + 1, std::string(dots, '.'));
        const double seconds = 240.0 / (tempo * length) * (2.0 - std::ldexp(1.0, -dots));
        const authoring::SongImport song = authoring::read_music_macro(text, "song.mml");
        expect_on_the_nearest_ticks(song.events, seconds / tick, text.substr(0, 12));
        EXPECT_NEAR(song.written_seconds, notes * seconds, 1e-9) << text.substr(0, 12);
      }
    }
  }
}

TEST(SongTiming, MidiNotesStartOnTheTickNearestTheirWrittenTime) {
  constexpr std::uint16_t pulses_a_quarter = 960;
  for (const int tempo : tempos) {
    const auto quarter_us = static_cast<std::uint32_t>(std::lround(60e6 / tempo));
    for (int length = 1; length <= 64; ++length) {
      for (int dots = 0; dots <= 2; ++dots) {
        // The file holds whole pulses: the written time is what they say.
        const auto pulses = static_cast<std::uint32_t>(
            std::lround(4.0 * pulses_a_quarter / length * (2.0 - std::ldexp(1.0, -dots))));
        std::vector<fixtures::MidiEvent> track{fixtures::tempo(0, quarter_us)};
        for (int k = 0; k < notes; ++k) {
          track.push_back(fixtures::on(0, static_cast<std::uint8_t>(24 + k)));
          track.push_back(fixtures::off(pulses, static_cast<std::uint8_t>(24 + k)));
        }
        const double seconds = pulses * (quarter_us / 1e6) / pulses_a_quarter;
        const authoring::SongImport song = authoring::read_midi_song(
            fixtures::midi_file(pulses_a_quarter, {track}), "song.mid", 0);
        expect_on_the_nearest_ticks(
            song.events, seconds / tick,
            fmt::format("MIDI tempo {} length {} dots {}", tempo, length, dots));
      }
    }
  }
}

}  // namespace
