// Standard MIDI Files as songs: one track, the highest note wins where notes overlap, silences
// become rests. At the default 120 beats a minute a quarter note (96 pulses here) is 0.5 s, which
// is 9.10 ticks; every event boundary is rounded to the nearest whole tick (the player plays
// whole ticks), so lengths add up without drift: quarters end at 9, 18, 27 ticks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/authoring_error.h"
#include "authoring/midi_song.h"
#include "fixtures.h"

namespace {

using authoring::SongEvent;
using fixtures::off;
using fixtures::on;
using fixtures::tempo;

constexpr std::uint8_t middle_c = 60;
constexpr std::uint8_t e4 = 64;
constexpr std::uint8_t g4 = 67;

std::vector<SongEvent> events_of(const std::vector<std::vector<fixtures::MidiEvent>>& tracks,
                                 int track = 0) {
  return authoring::read_midi_song(fixtures::midi_file(96, tracks), "song.mid", track).events;
}

TEST(MidiSong, NotesBecomeTheExpectedEvents) {
  struct Case {
    const char* what;
    std::vector<fixtures::MidiEvent> track;
    std::vector<SongEvent> events;
  };
  const std::vector<Case> cases = {
      {"two quarter notes",
       {on(0, middle_c), off(96, middle_c), on(0, e4), off(96, e4)},
       {{3, 1, 0, 432}, {3, 5, 0, 432}}},
      {"a higher note over a lower one takes over, and the lower one comes back",
       {on(0, middle_c), on(48, g4), off(48, g4), off(48, middle_c)},
       // Boundaries at 4.55, 9.10, 13.65 ticks: 5, 9, 14.
       {{3, 1, 0, 240}, {3, 8, 0, 192}, {3, 1, 0, 240}}},
      {"a lower note under a higher one waits for it to end",
       {on(0, g4), on(48, middle_c), off(48, g4), off(48, middle_c)},
       {{3, 8, 0, 432}, {3, 1, 0, 240}}},
      {"silence between notes is a rest, and before the first one too",
       {on(96, middle_c), off(48, middle_c), on(48, e4), off(48, e4)},
       {{0, 0, 0, 432}, {3, 1, 0, 240}, {0, 0, 0, 192}, {3, 5, 0, 240}}},
      {"a note struck again starts a new event",
       {on(0, middle_c), off(48, middle_c), on(0, middle_c), off(48, middle_c)},
       {{3, 1, 0, 240}, {3, 1, 0, 192}}},
      {"a note-on with velocity 0 ends the note",
       {on(0, e4), {96, {0x90, e4, 0}}},
       {{3, 5, 0, 432}}},
      {"the tempo map counts: a quarter at 60 beats a minute is 1 s",
       {tempo(0, 1'000'000), on(0, middle_c), off(96, middle_c)},
       {{3, 1, 0, 864}}},
      {"notes on other channels of the track count too",
       {on(0, middle_c, 3), on(0, g4, 9), off(96, g4, 9), off(0, middle_c, 3)},
       {{3, 8, 0, 432}}},
      {"MIDI 24 is C of octave 0, 127 is G of octave 8",
       {on(0, 24), off(96, 24), on(0, 127), off(96, 127)},
       {{0, 1, 0, 432}, {8, 8, 0, 432}}},
      {"a part longer than 255 ticks becomes several events",
       {tempo(0, 1'000'000), on(0, middle_c), off(96 * 16, middle_c)},
       // 16 s is 291.30 ticks: 255 and 36.
       {{3, 1, 0, 12240}, {3, 1, 0, 36 * 48}}},
  };
  for (const Case& c : cases) EXPECT_EQ(events_of({c.track}), c.events) << c.what;
}

TEST(MidiSong, OneTrackIsTaken) {
  const std::vector<std::vector<fixtures::MidiEvent>> tracks = {
      {tempo(0, 500'000)},                   // a conductor track with no notes
      {on(0, middle_c), off(96, middle_c)},  // the first track with notes
      {on(0, g4), off(48, g4)}};
  EXPECT_EQ(events_of(tracks), (std::vector<SongEvent>{{3, 1, 0, 432}}));
  EXPECT_EQ(events_of(tracks, 3), (std::vector<SongEvent>{{3, 8, 0, 240}}));
}

TEST(MidiSong, RoundingIsReported) {
  const authoring::SongImport song = authoring::read_midi_song(
      fixtures::midi_file(96, {{on(0, middle_c), off(96, middle_c)}}), "song.mid", 0);
  ASSERT_EQ(song.notes.size(), 1u);
  EXPECT_EQ(song.notes[0].message,
            "1 length did not fall on a whole tick and was rounded so that each note starts on "
            "the tick nearest its time");
}

TEST(MidiSong, ErrorsNameTheFileAndThePlace) {
  struct Case {
    fixtures::Bytes file;
    int track;
    const char* message;
  };
  const std::vector<Case> cases = {
      {fixtures::text("RIFF....WAVE"), 0,
       "song.mid: byte 0: not a Standard MIDI File (no MThd header)"},
      // Header 14 bytes, track head 8: the first event's delta time is byte 22.
      {fixtures::midi_file(96, {{{0, {0x3C, 0x40}}}}), 0,
       "song.mid: byte 23: a data byte with no status before it"},
      {fixtures::midi_file(96, {{on(0, middle_c), {0, {0xF2, 1, 2}}}}), 0,
       "song.mid: byte 27: status F2h does not belong in a MIDI file"},
      {fixtures::midi_file(96, {{{0, {0x90, 0x3C, 0x90}}}}), 0,
       "song.mid: byte 25: a status byte where a data byte belongs"},
      {fixtures::midi_file(96, {{{0, {0xFF, 0x01, 0x7F, 'x'}}}}), 0,
       "song.mid: byte 23: a meta event runs past the end of its track"},
      {fixtures::midi_file(96, {{on(0, middle_c), off(96, middle_c)}}), 2,
       "song.mid: there is no track 2; the file has 1"},
      {fixtures::midi_file(96, {{tempo(0, 500'000)}, {on(0, middle_c), off(9, middle_c)}}), 1,
       "song.mid: track 1 has no notes"},
      {fixtures::midi_file(96, {{tempo(0, 500'000)}}), 0, "song.mid: no track has notes"},
      {fixtures::midi_file(96, {{on(0, middle_c), off(96, middle_c), on(0, 23), off(96, 23)}}), 0,
       "song.mid: track 1, event 3 (0.500 s): note 23 lies below C of octave 0 (MIDI note 24)"},
  };
  for (const Case& c : cases) {
    try {
      authoring::read_midi_song(c.file, "song.mid", c.track);
      ADD_FAILURE() << "no error: " << c.message;
    } catch (const authoring::AuthoringError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  fixtures::Bytes cut = fixtures::midi_file(96, {{on(0, middle_c), off(96, middle_c)}});
  cut.resize(cut.size() - 3);
  EXPECT_THROW(authoring::read_midi_song(cut, "song.mid", 0), authoring::AuthoringError);
}

// A song longer than the image holds is an error that says how long it is, however its events
// come: many notes, or a silence cut into many parts of 255 ticks (counted, not made one by one).
TEST(MidiSong, ASongLongerThanTheImageHoldsSaysHowLongItIs) {
  std::vector<fixtures::MidiEvent> notes;
  for (int i = 0; i < 2600; ++i) {
    notes.push_back(on(0, middle_c));
    notes.push_back(off(96, middle_c));
  }
  // 2,600 quarter notes, each struck again: the 2,492nd ends at 1,246 s, at event 4,984.
  // A rest of 100,000 s between two notes: 100,000 x 48 x 1,193,182 / 65,536 = 87,390,283
  // 48ths of a tick, 7,140 parts of at most 12,240.
  const std::vector<fixtures::MidiEvent> silence = {on(0, middle_c), off(96, middle_c),
                                                    on(19'200'000, e4), off(96, e4)};
  const struct {
    std::vector<fixtures::MidiEvent> track;
    const char* message;
  } cases[] = {
      {notes,
       "song.mid: track 1, event 4984 (1246.000 s): the song is 2600 events long; the image "
       "holds at most 2491"},
      {silence,
       "song.mid: track 1, event 3 (100000.500 s): the song is 7142 events long; the image "
       "holds at most 2491"},
  };
  for (const auto& c : cases) {
    try {
      authoring::read_midi_song(fixtures::midi_file(96, {c.track}), "song.mid", 0);
      ADD_FAILURE() << "no error: " << c.message;
    } catch (const authoring::AuthoringError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
