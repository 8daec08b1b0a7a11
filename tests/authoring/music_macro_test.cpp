// Music-macro text: the events it stands for, its errors, and the text unpack writes.
// A 1/L note with d dots at tempo T lasts 240 / (T L) (2 - 1/2^d) s; a tick is 65,536 /
// 1,193,182 s; durations are in 48ths of a tick, rounded to the nearest.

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
      // Defaults: T120, O4, L4, MN (articulation 1). A quarter at 120 is 436.96 48ths.
      {"C", {{4, 1, 1, 437}}},
      {"T60 L2 A", {{4, 10, 1, 1748}}},
      {"C4. C4..", {{4, 1, 1, 655}, {4, 1, 1, 765}}},
      {"L8 C C16 C", {{4, 1, 1, 218}, {4, 1, 1, 109}, {4, 1, 1, 218}}},
      {"O3 A", {{3, 10, 1, 437}}},
      {"C# C+ D- E# F- B#",
       {{4, 2, 1, 437},
        {4, 2, 1, 437},
        {4, 2, 1, 437},
        {4, 6, 1, 437},
        {4, 5, 1, 437},
        {5, 1, 1, 437}}},
      {"C-", {{3, 12, 1, 437}}},
      {"O2 C > C < < C", {{2, 1, 1, 437}, {3, 1, 1, 437}, {1, 1, 1, 437}}},
      {"ML C MS C MN C MF MB C", {{4, 1, 0, 437}, {4, 1, 2, 437}, {4, 1, 1, 437}, {4, 1, 1, 437}}},
      // Rests are octave 0, pitch 0, articulation 0, whatever the state.
      {"O6 ML P4 R R8. P16", {{0, 0, 0, 437}, {0, 0, 0, 437}, {0, 0, 0, 328}, {0, 0, 0, 109}}},
      {"N1 N0 N49 N108", {{0, 1, 1, 437}, {0, 0, 0, 437}, {4, 1, 1, 437}, {8, 12, 1, 437}}},
      {"t150 o3 l8 c d4", {{3, 1, 1, 175}, {3, 3, 1, 350}}},
      {"' a comment: C D E\nC ; D\n  E 8 .", {{4, 1, 1, 437}, {4, 3, 1, 437}, {4, 5, 1, 328}}},
      {"T32 L1 C..", {{4, 1, 1, 11470}}},
      {"T255 C64", {{4, 1, 1, 13}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(events_of(c.text), c.events) << c.text;
}

TEST(MusicMacro, RoundingToA48thIsReported) {
  const authoring::SongImport song = authoring::read_music_macro("C D\nE", "song.mml");
  ASSERT_EQ(song.notes.size(), 1u);
  EXPECT_EQ(song.notes[0].message,
            "3 lengths did not fall on a 48th of a tick and were rounded to the nearest; the "
            "first, at 1:1, is 436.96 48ths of a tick, rounded to 437");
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
  std::string long_song;
  for (int i = 0; i < 2492; ++i) long_song += "C64 ";
  try {
    authoring::read_music_macro(long_song, "song.mml");
    ADD_FAILURE() << "no error for 2,492 events";
  } catch (const authoring::AuthoringError& e) {
    EXPECT_EQ(std::string(e.what()), "song.mml:1:9965: the song holds at most 2491 events");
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
  // A quarter note at 140 is written as one, not as an eighth at 70 or a 32nd at 35.
  EXPECT_EQ(*authoring::write_music_macro(events_of("T140 C D")),
            "' mode13 song, written by mode13 unpack\nT140 C D \n");
}

TEST(MusicMacro, EventsTheTextCannotHoldGiveNoText) {
  const std::vector<std::vector<SongEvent>> cases = {
      {{4, 1, 5, 437}},   // articulation 5
      {{3, 0, 0, 437}},   // a rest with an octave
      {{0, 0, 4, 437}},   // a rest with an articulation
      {{4, 14, 0, 437}},  // pitch 14, a rest the text would write as pitch 0
      {{9, 1, 0, 437}},   // octave 9
      {{4, 1, 0, 5}},     // shorter than any note at any tempo
  };
  for (const auto& events : cases) {
    EXPECT_FALSE(authoring::write_music_macro(events)) << events[0].duration;
  }
}

}  // namespace
