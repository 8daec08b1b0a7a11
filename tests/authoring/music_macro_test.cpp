// Music-macro text: the events it stands for, its errors, and the text unpack writes.
// A 1/L note with d dots at tempo T lasts 240 / (T L) (2 - 1/2^d) s; a tick is 65,536 /
// 1,193,182 s; the player plays whole ticks (durations in 48ths of a tick are multiples of 48),
// each event ending on the tick nearest its written end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/authoring_error.h"
#include "authoring/music_macro.h"

namespace {

using authoring::SongEvent;

std::vector<SongEvent> events_of(const std::string& text) {
  return authoring::read_music_macro(text, "song.mml").events;
}

TEST(MusicMacro, NotesBecomeTheExpectedEvents) {
  struct Case {
    const char* text;
    std::vector<SongEvent> events;  // octave, pitch, articulation, duration
  };
  const std::vector<Case> cases = {
      // Defaults: T120, O4, L4, MN (articulation 1). A quarter at 120 is 9.10 ticks: 9, and
      // the fifth of a run ends at 45.52 ticks, so it takes 10.
      {"C", {{4, 1, 1, 432}}},
      {"T60 L2 A", {{4, 10, 1, 1728}}},
      // 13.66 ticks, then 15.93 ending at 29.58: 14 and 16.
      {"C4. C4..", {{4, 1, 1, 672}, {4, 1, 1, 768}}},
      // 4.55, 2.28, 4.55: ends at 4.55, 6.83, 11.38 round to 5, 7, 11.
      {"L8 C C16 C", {{4, 1, 1, 240}, {4, 1, 1, 96}, {4, 1, 1, 192}}},
      {"O3 A", {{3, 10, 1, 432}}},
      {"C# C+ D- E# F- B#",
       {{4, 2, 1, 432},
        {4, 2, 1, 432},
        {4, 2, 1, 432},
        {4, 6, 1, 432},
        {4, 5, 1, 480},
        {5, 1, 1, 432}}},
      {"C-", {{3, 12, 1, 432}}},
      {"O2 C > C < < C", {{2, 1, 1, 432}, {3, 1, 1, 432}, {1, 1, 1, 432}}},
      {"ML C MS C MN C MF MB C", {{4, 1, 0, 432}, {4, 1, 2, 432}, {4, 1, 1, 432}, {4, 1, 1, 432}}},
      // Rests are octave 0, pitch 0, articulation 0, whatever the state.
      {"O6 ML P4 R R8. P16", {{0, 0, 0, 432}, {0, 0, 0, 432}, {0, 0, 0, 336}, {0, 0, 0, 96}}},
      {"N1 N0 N49 N108", {{0, 1, 1, 432}, {0, 0, 0, 432}, {4, 1, 1, 432}, {8, 12, 1, 432}}},
      // 3.64 and 7.28 ticks, ending at 3.64 and 10.92: 4 and 7.
      {"t150 o3 l8 c d4", {{3, 1, 1, 192}, {3, 3, 1, 336}}},
      {"' a comment: C D E\nC ; D\n  E 8 .", {{4, 1, 1, 432}, {4, 3, 1, 432}, {4, 5, 1, 336}}},
      {"T32 L1 C..", {{4, 1, 1, 11472}}},
      // 0.27 ticks: a song that short still plays, for the player's shortest event, one tick.
      {"T255 C64", {{4, 1, 1, 48}}},
      // Ends at 0.27, 0.55 and 9.65 ticks round to 0, 1 and 10: the first note begins and ends
      // on tick 0 and is left out, the second starts there.
      {"T255 C64 D64 T120 E4", {{4, 3, 1, 48}, {4, 5, 1, 432}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(events_of(c.text), c.events) << c.text;
}

TEST(MusicMacro, RoundingToAWholeTickIsReported) {
  const authoring::SongImport song = authoring::read_music_macro("C D\nE", "song.mml");
  ASSERT_EQ(song.notes.size(), 1u);
  EXPECT_EQ(song.notes[0].message,
            "3 lengths did not fall on a whole tick and were rounded so that each note starts on "
            "the tick nearest its written time; the first, at 1:1, is 9.10 ticks, played as 9");
  EXPECT_TRUE(authoring::read_music_macro("", "song.mml").notes.empty());
}

TEST(MusicMacro, ErrorsNameTheLineAndColumn) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"C D\n  T20", "song.mml:2:4: tempo T 20 is out of range; it must be 32 to 255"},
      {"T", "song.mml:1:1: tempo T needs a number from 32 to 255"},
      {"O9", "song.mml:1:2: octave O 9 is out of range; it must be 0 to 8"},
      {"L0 C", "song.mml:1:2: length L 0 is out of range; it must be 1 to 64"},
      {"C65", "song.mml:1:2: note length 65 is out of range; it must be 1 to 64"},
      {"O0 C D\nC-", "song.mml:2:1: the note lies outside octaves 0 to 8"},
      {"O8 B#", "song.mml:1:4: the note lies outside octaves 0 to 8"},
      {"O0 <", "song.mml:1:4: '<' goes below octave 0"},
      {"O8 >", "song.mml:1:4: '>' goes above octave 8"},
      {"C MQ", "song.mml:1:3: M must be followed by N, L, S, F or B"},
      {"C D K", "song.mml:1:5: 'K' is not a music-macro command"},
      {"C X", "song.mml:1:3: substrings (X) are not supported; write the notes out"},
      {"P", "song.mml:1:1: pause P needs a number from 1 to 64"},
      {"N109", "song.mml:1:2: note N 109 is out of range; it must be 0 to 108"},
      {"T32 L1 C...",
       "song.mml:1:8: this lasts 256 ticks at tempo 32; an event lasts at most 255 ticks"},
      {"C\xc3\xa9", "song.mml:1:2: a character that is not a music-macro command"},
  };
  for (const Case& c : cases) {
    try {
      authoring::read_music_macro(c.text, "song.mml");
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const authoring::AuthoringError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.text;
    }
  }
  // A song longer than the image holds: the error is at the first event too many and says how
  // long the song is.
  for (const int events : {2492, 5000}) {
    std::string long_song;
    for (int i = 0; i < events; ++i) long_song += "C16 ";
    try {
      authoring::read_music_macro(long_song, "song.mml");
      ADD_FAILURE() << "no error for " << events << " events";
    } catch (const authoring::AuthoringError& e) {
      EXPECT_EQ(std::string(e.what()), "song.mml:1:9965: the song is " + std::to_string(events) +
                                           " events long; the image holds at most 2491");
    }
  }
}

TEST(MusicMacro, UnpackWritesTextThatGivesTheSameEvents) {
  const std::vector<std::string> songs = {
      "T140 O3 L8 C D E F G4 G4 A A A A G2 MS F F F F E4 E4 D D D D C2",
      "ML O2 C1 P2. MN O7 B32 T200 A8.. T33 C1 O0 C#",
      "T120 C12 D7 E24",
  };
  for (const std::string& text : songs) {
    const std::vector<SongEvent> events = events_of(text);
    const std::optional<std::string> written = authoring::write_music_macro(events);
    ASSERT_TRUE(written) << text;
    EXPECT_EQ(events_of(*written), events) << text << "\nwritten as\n" << *written;
  }
  // Events that fit the tempo the text is at are written at it, as plain notes, with no tempo
  // of their own; a length the tempo cannot give changes it.
  EXPECT_EQ(*authoring::write_music_macro(events_of("C D8 E2")),
            "' mode13 song, written by mode13 unpack\nC D8 E2 \n");
  EXPECT_NE(authoring::write_music_macro(events_of("T32 C1"))->find("T"), std::string::npos);
}

TEST(MusicMacro, EventsTheTextCannotHoldGiveNoText) {
  const std::vector<std::vector<SongEvent>> cases = {
      {{4, 1, 5, 437}},    // articulation 5
      {{3, 0, 0, 437}},    // a rest with an octave
      {{0, 0, 4, 437}},    // a rest with an articulation
      {{4, 14, 0, 437}},   // pitch 14, a rest the text would write as pitch 0
      {{9, 1, 0, 437}},    // octave 9
      {{4, 1, 0, 5}},      // shorter than any note at any tempo
      {{4, 1, 0, 437}},    // not whole ticks, which the text always gives
      {{4, 2, 2, 12288}},  // 256 ticks, one more than the text lets an event last
  };
  for (const auto& events : cases) {
    EXPECT_FALSE(authoring::write_music_macro(events)) << events[0].duration;
  }
}

}  // namespace
