// The speaker music player on the emulated PC: events, lengths, articulation, pitch, looping,
// the music switch and the restart, and the songs that break the format's limits.

#include "music/music.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "image/intro_image.h"
#include "intro/program_sequence.h"
#include "pc/machine.h"
#include "platform/timer_tone_keyboard.h"
#include "run/intro_run.h"
#include "support/fresh_image.h"

namespace {

using image::IntroImage;
using pc::Machine;

// One NoteEvent as the song holds it.
struct Note {
  std::uint8_t octave;
  std::uint8_t pitch;  // 1..12 a note, 0 and 13..15 a rest
  std::uint8_t articulation;
  std::uint16_t duration;  // 48ths of a tick
};

// A duration of n ticks.
constexpr std::uint16_t ticks(int n) {
  return static_cast<std::uint16_t>(48 * n);
}

struct Traced {
  std::uint64_t tick;  // ticks delivered when it was reported
  pc::Nanoseconds time;
  std::string text;  // name and fields, "note 0 440 3"
};

class Recorder final : public pc::MachineObserver {
 public:
  explicit Recorder(const Machine& machine) : machine_(machine) {}
  void on_event(pc::Nanoseconds time, const hw::TraceEvent& event) override {
    std::string text(event.name);
    for (const auto& field : event.items()) {
      text += ' ';
      if (const auto* n = std::get_if<std::int64_t>(&field.value)) text += std::to_string(*n);
      if (const auto* b = std::get_if<bool>(&field.value)) text += *b ? "on" : "off";
      if (const auto* hz = std::get_if<double>(&field.value)) text += std::to_string(*hz);
    }
    events.push_back({machine_.ticks_delivered(), time, text});
  }
  std::vector<Traced> events;

 private:
  const Machine& machine_;
};

// An image with the listed start values and a song, on a machine with the music's tick handler
// installed as the program installs it.
class Player {
 public:
  explicit Player(const std::vector<Note>& song, std::uint8_t music_switch = 1,
                  std::uint16_t event_count = 0xFFFF)
      : recorder_(machine_), routine_(image_, machine_) {
    image_.song_event_count() =
        event_count == 0xFFFF ? static_cast<std::uint16_t>(song.size()) : event_count;
    for (std::size_t k = 0; k < song.size(); ++k) {
      const image::NoteEvent e = image_.note_event(k);
      e.octave = song[k].octave;
      e.pitch_articulation = static_cast<std::uint8_t>(song[k].pitch << 4 | song[k].articulation);
      e.duration = song[k].duration;
    }
    image_.music_switch() = music_switch;
    run_.watch_machine(recorder_);
    music::init_music(image_);
    intro::install_tick_handler(image_, machine_, routine_);
  }

  // Runs `count` more ticks; for each: the index digit of an event that starts in it ('r' for a
  // rest), else '=' while the speaker sounds after it, '.' while it is silent.
  std::string play(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
      const std::size_t before = recorder_.events.size();
      // To the tick (which runs at once), then on into it.
      const pc::Nanoseconds due = pc::timing::tick_due(machine_.ticks_delivered() + 1);
      advance_to(due);
      advance_to(due + 100'000);
      char c = machine_.speaker().state().sounding ? '=' : '.';
      for (std::size_t e = before; e < recorder_.events.size(); ++e) {
        const std::string& text = recorder_.events[e].text;
        if (text.rfind("note ", 0) == 0)
          c = static_cast<char>('0' + std::stoi(text.substr(5)) % 10);
        if (text.rfind("rest ", 0) == 0) c = 'r';
      }
      out += c;
    }
    return out;
  }
  void advance_to(pc::Nanoseconds t) {
    if (t > machine_.now())
      machine_.account(hw::Work::byte_move,
                       static_cast<std::uint32_t>((t - machine_.now() + 24) / 25));
  }
  // The trace's music events (note, rest, music, speaker), as text.
  std::vector<std::string> traced(const std::string& name) const {
    std::vector<std::string> out;
    for (const Traced& t : recorder_.events) {
      if (t.text.rfind(name + " ", 0) == 0 || t.text == name) out.push_back(t.text);
    }
    return out;
  }
  const std::vector<Traced>& events() const { return recorder_.events; }

  Machine& machine() { return machine_; }
  const IntroImage& image() const { return image_; }

 private:
  run::IntroRun run_{test_support::fresh_image()};
  Machine& machine_ = run_.machine();
  const IntroImage& image_ = run_.image();
  Recorder recorder_;
  music::TickRoutine routine_;
};

struct DurationCase {
  std::uint16_t duration;
  std::string heard;
};

TEST(NextNote, AnEventLastsFloorOfItsDurationBy48Ticks) {
  // A note of the duration, articulation 0, then a one-tick rest: the note sounds until the
  // rest starts.
  const DurationCase cases[] = {
      {0, "0r0r"},   // 0..47: one tick, like a length of 1
      {47, "0r0r"},  //
      {48, "0r0r"},   {95, "0r0r"},
      {96, "0=r0=r"}, {12'287, "0" + std::string(254, '=') + "r0"},  // 255 ticks, the longest
  };
  for (const DurationCase& c : cases) {
    Player p({{3, 10, 0, c.duration}, {0, 0, 0, 0}});
    const std::string heard = p.play(static_cast<int>(c.heard.size()));
    EXPECT_EQ(heard, c.heard) << c.duration;
  }
}

TEST(NextNote, PitchNibblesZeroAndThirteenToFifteenAreRests) {
  for (const int nibble : {0, 13, 14, 15}) {
    const auto pitch = static_cast<std::uint8_t>(nibble);
    // Octave and articulation play no part in a rest.
    Player p({{0, 1, 0, ticks(2)}, {7, pitch, 9, ticks(3)}});
    EXPECT_EQ(p.play(3), "0=r") << int{pitch};
    EXPECT_EQ(p.image().note_semitone(), static_cast<std::uint8_t>(pitch - 1)) << int{pitch};
    EXPECT_EQ(p.play(4), "..0=") << int{pitch};
    EXPECT_EQ(p.traced("rest"), std::vector<std::string>{"rest 1 3"}) << int{pitch};
  }
}

struct ArticulationCase {
  std::uint8_t articulation;
  int length;
  const char* heard;
};

TEST(TickHandler, ArticulationCutsTheToneToItsTenthsOfTheLength) {
  const ArticulationCase cases[] = {
      {5, 3, "0..0..0"},        // floor(3 x 5 / 10) = 1 tick of 3
      {0, 3, "0==0==0"},        // the whole event
      {2, 10, "0=======..0"},   // 8 of 10
      {9, 10, "0.........0"},   // floor(10 x 1 / 10) = 1
      {10, 10, "0.........0"},  // none: one tick all the same
      {7, 2, "0.0.0"},          // floor(2 x 3 / 10) = 0: one tick
      {0, 0, "000"},            // a length of 0 is one tick
  };
  for (const ArticulationCase& c : cases) {
    Player p({{4, 1, c.articulation, ticks(c.length)}});
    EXPECT_EQ(p.play(static_cast<int>(std::string(c.heard).size())), c.heard)
        << int{c.articulation} << " " << c.length;
  }
}

TEST(TickHandler, TwoFullLengthNotesSwitchTheSpeakerOffAndOnWithinTheTick) {
  Player p({{3, 10, 0, ticks(2)}, {3, 12, 0, ticks(2)}});
  EXPECT_EQ(p.play(4), "0=1=");
  // In the tick that starts the second note: off, the new divisor, on, microseconds apart.
  std::vector<const Traced*> speaker;
  for (const Traced& t : p.events()) {
    if (t.text.rfind("speaker", 0) == 0 && t.tick == 3) speaker.push_back(&t);
  }
  ASSERT_EQ(speaker.size(), 2u);
  EXPECT_EQ(speaker[0]->text, "speaker off");
  EXPECT_EQ(speaker[1]->text, "speaker on " + std::to_string(1'193'182.0 / 2'415));  // 494 Hz
  EXPECT_LT(speaker[1]->time - speaker[0]->time, 10'000u);
  EXPECT_LT(speaker[0]->time - pc::timing::tick_due(3), 20'000u);
}

TEST(NextNote, AfterTheLastEventComesEventZero) {
  Player one({{2, 5, 0, ticks(1)}});
  EXPECT_EQ(one.play(5), "00000");
  Player three({{2, 5, 0, ticks(1)}, {0, 0, 0, ticks(2)}, {2, 7, 0, ticks(1)}});
  EXPECT_EQ(three.play(9), "0r.20r.20");
}

struct PitchCase {
  std::uint8_t octave;
  std::uint8_t pitch;
  const char* note;  // the traced note: index, hz, ticks
  std::uint32_t divisor;
};

TEST(NextNote, FrequencyFromTheOctaveAndSemitoneTables) {
  const PitchCase cases[] = {
      {3, 10, "note 0 440 2", 2'711},  // 262 x 16817 / 10000 = 440.6
      {8, 12, "note 0 15803 2", 75},   // 8372 x 18877 / 10000 = 15803.8, the highest
      {0, 1, "note 0 33 2", 36'156},   // the lowest
      {3, 1, "note 0 262 2", 4'554},   // middle C
      {4, 2, "note 0 554 2", 2'153},   // 523 x 10594 / 10000 = 554.06
  };
  for (const PitchCase& c : cases) {
    Player p({{c.octave, c.pitch, 0, ticks(2)}});
    p.play(1);
    EXPECT_EQ(p.traced("note"), std::vector<std::string>{c.note});
    EXPECT_EQ(p.machine().speaker().state().divisor, c.divisor) << c.note;
    EXPECT_EQ(p.traced("speaker"),
              std::vector<std::string>{"speaker on " + std::to_string(1'193'182.0 / c.divisor)});
  }
}

TEST(MusicControl, OffMidNoteThenOnAgainLeavesTheRestOfTheEventSilent) {
  Player p({{3, 10, 0, ticks(4)}, {3, 1, 0, ticks(2)}});
  EXPECT_EQ(p.play(2), "0=");
  music::music_control(p.image(), p.machine(), 0);
  EXPECT_EQ(p.play(3), "...");  // off at the next tick; the counter stands still
  EXPECT_EQ(p.image().note_counter(), 1);
  music::music_control(p.image(), p.machine(), 5);
  EXPECT_EQ(p.play(5), "..1=0");  // ticks 3 and 4 of event 0 pass in silence
  EXPECT_EQ(p.traced("music"), (std::vector<std::string>{"music 0", "music 5"}));
}

TEST(MusicControl, RestartSilencesAtOnceAndRewindsAtTheEventsEnd) {
  Player p({{3, 10, 0, ticks(1)}, {3, 1, 0, ticks(3)}, {3, 5, 0, ticks(3)}});
  EXPECT_EQ(p.play(3), "01=");
  music::music_control(p.image(), p.machine(), static_cast<std::uint8_t>(258));  // acts as 2
  EXPECT_FALSE(p.machine().speaker().state().sounding);
  EXPECT_EQ(p.image().event_index(), 0xFFFF);
  EXPECT_EQ(p.play(3), ".01");  // the rest of event 1 in silence, then event 0
  // With the music off, a restart switches it on.
  music::music_control(p.image(), p.machine(), static_cast<std::uint8_t>(256));  // acts as 0
  EXPECT_EQ(p.play(2), "..");
  music::music_control(p.image(), p.machine(), 2);
  EXPECT_EQ(p.image().music_switch(), 1);
  EXPECT_EQ(p.play(4), "..01");
  EXPECT_EQ(p.traced("music"), (std::vector<std::string>{"music 2", "music 0", "music 2"}));
}

TEST(MusicControl, RestartWithTheImagesStartValuesStartsEventZeroAtTheFirstTick) {
  Player p({{3, 10, 0, ticks(2)}, {3, 1, 0, ticks(2)}}, 0);
  EXPECT_EQ(p.play(2), "..");
  music::music_control(p.image(), p.machine(), 2);
  EXPECT_EQ(p.play(3), "0=1");
}

class CountingRoutine final : public hw::InterruptRoutine {
 public:
  void run() override { ++calls; }
  int calls = 0;
};

TEST(TickHandler, MusicOffSwitchesTheSpeakerOffOnEveryTickAndDoesNotChain) {
  Player p({{3, 10, 0, ticks(2)}}, 0);
  // Another routine was on INT 1Ch before the player's: it is kept, never called.
  CountingRoutine previous;
  music::TickRoutine routine(p.image(), p.machine());
  platform::set_interrupt_vector(p.machine(), 0x1C, p.machine().address_of(previous));
  intro::install_tick_handler(p.image(), p.machine(), routine);
  EXPECT_EQ(p.image().saved_tick_vector().get(), p.machine().address_of(previous));
  EXPECT_EQ(p.play(1), ".");
  // Whatever switched the speaker on, the next tick switches it off.
  p.machine().out8(0x61, 0x03);
  EXPECT_TRUE(p.machine().speaker().state().sounding);
  EXPECT_EQ(p.play(1), ".");
  EXPECT_EQ(p.image().note_counter(), 0);
  EXPECT_EQ(p.machine().routine_calls(routine), 2u);
  EXPECT_EQ(previous.calls, 0);
}

// --- songs beyond the limits

TEST(SongLimits, AnEmptySongWithTheMusicOnIsSilence) {
  Player p({}, 1);
  p.machine().out8(0x61, 0x03);
  EXPECT_EQ(p.play(5), ".....");
  EXPECT_TRUE(p.traced("note").empty());
  EXPECT_TRUE(p.traced("rest").empty());
}

TEST(SongLimits, AnEventCountBeyondTheSongAreaLoopsAfterItsLastEvent) {
  // 3,000 events claimed; event 2,490 is the last inside the 10,000 bytes.
  Player p({{0, 1, 0, ticks(1)}}, 1, 3'000);
  const image::NoteEvent last = p.image().note_event(2'490);
  last.octave = 2;
  last.pitch_articulation = 0x30;
  last.duration = ticks(1);
  p.image().event_index() = 2'489;
  EXPECT_EQ(p.play(3), "00r");
  EXPECT_EQ(p.traced("note"), (std::vector<std::string>{"note 2490 147 1", "note 0 33 1"}));
  EXPECT_EQ(p.traced("rest"), std::vector<std::string>{"rest 1 0"});  // an all-zero event
}

TEST(SongLimits, OctavesAboveEightAreRestsAndArticulationsAboveTenActAsTen) {
  Player p(
      {{9, 1, 0, ticks(2)}, {255, 12, 0, ticks(1)}, {2, 1, 11, ticks(3)}, {2, 1, 15, ticks(3)}});
  EXPECT_EQ(p.play(9), "r.r2..3..");
  EXPECT_EQ(p.traced("rest"), (std::vector<std::string>{"rest 0 2", "rest 1 1"}));
}

TEST(SongLimits, DurationsOf12288OrMoreAreTheLongestLength) {
  for (const int units : {12'288, 12'335, 65'535}) {
    const auto duration = static_cast<std::uint16_t>(units);
    Player p({{3, 10, 0, duration}, {0, 0, 0, 0}});
    EXPECT_EQ(p.play(257), "0" + std::string(254, '=') + "r0") << duration;
    EXPECT_EQ(p.traced("note")[0], "note 0 440 255") << duration;
  }
}

TEST(SongLimits, TableValuesThatOverflowSixteenBitsGiveTheLargest) {
  Player p({{8, 12, 0, ticks(100)}});
  p.image().octave_base_frequencies()[8] = 65'535;
  p.image().semitone_ratios()[11] = 65'535;
  p.image().articulation_tenths()[0] = 65'535;
  p.play(1);
  EXPECT_EQ(p.traced("note"), std::vector<std::string>{"note 0 65535 100"});
  EXPECT_EQ(p.image().tone_off_tick(), 65'535);
  EXPECT_EQ(p.machine().speaker().state().divisor, 1'193'180u / 65'535u);
}

}  // namespace
