// The whole run on the emulated PC: the order of the sequence, the key, the tick hook, the
// exit paths.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "image/intro_image.h"
#include "image/test_card_image.h"
#include "intro/program_sequence.h"
#include "pc/machine.h"
#include "platform/timer_tone_keyboard.h"
#include "run/intro_run.h"
#include "support/keyed_run.h"

namespace {

using image::IntroImage;
using pc::Machine;

struct Event {
  pc::Nanoseconds time;
  std::string text;  // name and fields, e.g. "transition start begin"
};

class Recorder final : public pc::MachineObserver {
 public:
  void on_event(pc::Nanoseconds time, const hw::TraceEvent& event) override {
    std::string text(event.name);
    for (const auto& field : event.items()) {
      if (field.key == "entry" || field.key == "scan" || field.key == "ascii" ||
          field.key == "buffered") {
        continue;
      }
      text += ' ';
      if (const auto* n = std::get_if<std::int64_t>(&field.value)) {
        text += std::to_string(*n);
      } else if (const auto* on = std::get_if<bool>(&field.value)) {
        text += *on ? "true" : "false";
      } else if (const auto* real = std::get_if<double>(&field.value)) {
        text += std::to_string(*real);
      } else {
        text += std::string(std::get<std::string_view>(field.value));
      }
    }
    events.push_back({time, text});
    if (look) look(events.back());
  }
  std::vector<Event> events;
  // Called at each event, to look at the machine at that moment.
  std::function<void(const Event&)> look;

  std::size_t count(const std::string& text) const {
    return static_cast<std::size_t>(std::ranges::count(events, text, &Event::text));
  }
  // The steps of the sequence: without the frames, the sound (the song's events and the
  // speaker) and the scroller's characters and commands.
  std::vector<std::string> without_frames() const {
    std::vector<std::string> out;
    for (const Event& e : events) {
      const bool sound = e.text.rfind("speaker", 0) == 0 || e.text.rfind("note ", 0) == 0 ||
                         e.text.rfind("rest ", 0) == 0;
      const bool scroller = e.text.rfind("char ", 0) == 0 || e.text.rfind("command ", 0) == 0;
      if (e.text != "frame" && !sound && !scroller) out.push_back(e.text);
    }
    return out;
  }
};

// A run of the test card image on a machine just powered on, every event recorded.
struct CardRun {
  run::IntroRun intro{image::make_test_card_image()};
  pc::Machine& machine = intro.machine();
  const image::IntroImage& image = intro.image();
  Recorder recorder;
  int exit_code = -1;

  CardRun() { intro.watch_machine(recorder); }
  void go(double key_at) { exit_code = test_support::run_with_key_at(intro, key_at); }
};

TEST(ProgramSequence, StepsComeInTheirOrder) {
  CardRun run;
  run.go(4.0);  // after the test card's row wipe (about 2.9 s)
  EXPECT_EQ(run.exit_code, 0);
  const std::vector<std::string> expected{
      "transition start 0 begin",
      "transition start 0 end",
      "mode 19",
      "vector 28 2064 256",  // the tick handler, in the program's code segment
      "transition picture 1 begin",
      "transition picture 1 end",
      "key_press",
      "key",
      "transition exit 10 begin",
      "transition exit 10 end",
      "vector 28 61440 65363",  // the BIOS's own vector back
      "mode 3",
      "exit 0",
  };
  EXPECT_EQ(run.recorder.without_frames(), expected);
  // Frames run between the picture transition and the key, and during the fade-out.
  const auto& events = run.recorder.events;
  const auto at = [&](const std::string& text) {
    return std::ranges::find(events, text, &Event::text) - events.begin();
  };
  const auto first_frame = at("frame");
  EXPECT_GT(first_frame, at("transition picture 1 end"));
  EXPECT_LT(first_frame, at("key"));
}

TEST(ProgramSequence, AKeyPressedBeforeTheStartLetsExactlyOneFrameRun) {
  CardRun run;
  run.go(0.0);
  const auto& events = run.recorder.events;
  const auto key = std::ranges::find(events, std::string("key"), &Event::text);
  ASSERT_NE(key, events.end());
  EXPECT_EQ(std::count_if(events.begin(), key, [](const Event& e) { return e.text == "frame"; }),
            1);
  EXPECT_EQ(events.front().text, "key_press");
}

TEST(ProgramSequence, FramesRunTwoDisplayFramesApart) {
  CardRun run;
  run.go(3.0);
  std::vector<pc::Nanoseconds> times;
  for (const Event& e : run.recorder.events) {
    if (e.text == "frame") times.push_back(e.time);
  }
  ASSERT_GT(times.size(), 60u);
  for (std::size_t i = 1; i + 63 < times.size(); ++i) {  // the main loop, not the fade-out
    EXPECT_EQ(pc::timing::frame_at(times[i]) - pc::timing::frame_at(times[i - 1]), 2u) << i;
  }
}

TEST(ProgramSequence, KeysPressedDuringTheExitStayInTheBuffer) {
  CardRun run;
  run.machine.schedule_key(pc::timing::from_seconds(4.5), {0x1E, 'a'});
  run.go(4.0);  // the fade-out runs from about 4.0 s to 6.7 s
  EXPECT_EQ(run.machine.keys_buffered(), 1u);
  EXPECT_EQ(run.recorder.count("key"), 1u);
}

class CountingRoutine final : public hw::InterruptRoutine {
 public:
  explicit CountingRoutine(Machine& machine) : machine_(machine) {}
  void run() override { times.push_back(machine_.now()); }
  std::vector<pc::Nanoseconds> times;

 private:
  Machine& machine_;
};

TEST(ProgramSequence, TickHandlerIsInstalledForTheRunAndThePreviousOneRestored) {
  CardRun run;
  CountingRoutine previous(run.machine);
  const hw::FarPtr previous_address = run.machine.address_of(previous);
  run.machine.run([&](hw::Bus& bus) {
    platform::set_interrupt_vector(bus, platform::tick_vector, previous_address);
  });
  const std::uint64_t ticks_before = run.machine.ticks_delivered();
  run.go(2.0);

  EXPECT_EQ(run.machine.vector(platform::tick_vector), previous_address);
  EXPECT_EQ(run.image.saved_tick_vector().get(), previous_address);
  pc::Nanoseconds installed = 0, restored = 0;
  for (const Event& e : run.recorder.events) {
    if (e.text.rfind("vector 28", 0) != 0) continue;
    (installed == 0 ? installed : restored) = e.time;
  }
  ASSERT_GT(restored, installed);
  // The player's handler does not chain: the previous one never ran while the hook was in.
  for (const pc::Nanoseconds t : previous.times) EXPECT_TRUE(t < installed || t > restored);
  // Ticks did run meanwhile (about 18 a second for some 3 seconds).
  EXPECT_GT(run.machine.ticks_delivered() - ticks_before, 40u);
}

TEST(ProgramSequence, IndicesOutsideTheTablesRunEntry0) {
  CardRun run;
  run.image.start_transition() = 200;
  run.image.picture_transition() = 11;
  run.image.exit_transition() = 255;
  run.go(1.0);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.recorder.count("transition start 200 begin"), 1u);
  EXPECT_EQ(run.recorder.count("transition picture 11 end"), 1u);
  EXPECT_EQ(run.recorder.count("transition exit 255 end"), 1u);
  EXPECT_EQ(run.recorder.count("exit 0"), 1u);
  // Exit index 255 is not the fade-out, so the picture was cleared.
  EXPECT_TRUE(
      std::ranges::all_of(run.image.picture_pixels(), [](std::uint8_t p) { return p == 0; }));
}

TEST(ProgramSequence, PictureIsClearedBeforeEveryExitButTheFadeOut) {
  for (const std::uint8_t exit :
       {std::uint8_t{0}, std::uint8_t{5}, std::uint8_t{9}, std::uint8_t{10}}) {
    CardRun run;
    run.image.exit_transition() = exit;
    const std::vector<std::uint8_t> picture(run.image.picture_pixels().begin(),
                                            run.image.picture_pixels().end());
    run.go(0.5);
    const bool cleared =
        std::ranges::all_of(run.image.picture_pixels(), [](std::uint8_t p) { return p == 0; });
    EXPECT_EQ(cleared, exit != 10) << int{exit};
    if (exit == 10) {
      EXPECT_TRUE(std::ranges::equal(run.image.picture_pixels(), picture));
    }
  }
}

TEST(ProgramSequence, TheHeadOfMainAreaChangesNothing) {
  CardRun plain;
  plain.go(1.0);
  CardRun other;
  std::ranges::fill(other.image.head(image::Area::main), std::uint8_t{0xA5});
  other.go(1.0);
  ASSERT_EQ(plain.recorder.events.size(), other.recorder.events.size());
  for (std::size_t i = 0; i < plain.recorder.events.size(); ++i) {
    EXPECT_EQ(plain.recorder.events[i].time, other.recorder.events[i].time);
    EXPECT_EQ(plain.recorder.events[i].text, other.recorder.events[i].text);
  }
}

TEST(ProgramSequence, TheRunEndsInTextModeWithTheSpeakerOff) {
  CardRun run;
  run.go(0.5);
  EXPECT_EQ(run.machine.vga().mode(), 0x03);
  EXPECT_FALSE(run.machine.speaker().state().sounding);
}

// The image's MusicState and ScrollerState as the machine's memory holds them, at the layout's
// offsets from the image's segment.
std::uint16_t image_word(const Machine& m, std::uint32_t offset) {
  return m.memory_word((std::uint32_t{Machine::image_segment} << 4) + offset);
}

// A song of one long note, sounding all its length, with the music on from the start: the tick
// handler switches the tone on.
void one_long_note(const IntroImage& image) {
  image.music_switch() = 1;
  image.song_event_count() = 1;
  const image::NoteEvent note = image.note_event(0);
  note.octave = 4;
  note.pitch_articulation = 0x10;  // C, articulation 0: sounding ten tenths
  note.duration = 255 * 48;        // 255 ticks
}

TEST(ProgramSequence, TheEventCountIsSetBeforeTheTickHandlerGoesIn) {
  CardRun run;
  one_long_note(run.image);
  std::vector<std::uint16_t> counts_at_install;
  run.recorder.look = [&](const Event& e) {
    if (e.text == "vector 28 2064 256")
      counts_at_install.push_back(image_word(run.machine, 0x650B));
  };
  run.go(1.0);
  EXPECT_EQ(counts_at_install, std::vector<std::uint16_t>{1});
  EXPECT_GE(run.recorder.count("note 0 523 255"), 1u);  // C of octave 4: 523 Hz
}

TEST(ProgramSequence, TheSpeakerGoesOffAfterTheTickVectorIsBackAndBeforeTheTextMode) {
  CardRun run;
  one_long_note(run.image);
  bool sounding_at_restore = false;
  run.recorder.look = [&](const Event& e) {
    if (e.text == "vector 28 61440 65363") {
      sounding_at_restore = run.machine.speaker().state().sounding;
    }
  };
  run.go(1.0);
  const auto& events = run.recorder.events;
  const auto at = [&](const std::string& text) {
    return std::ranges::find(events, text, &Event::text) - events.begin();
  };
  const auto last_speaker =
      std::ranges::find_if(events.rbegin(), events.rend(),
                           [](const Event& e) { return e.text.rfind("speaker", 0) == 0; });
  ASSERT_NE(last_speaker, events.rend());
  const auto speaker_off = events.rend() - last_speaker - 1;
  // The note still sounds when the vector goes back; only then does the speaker fall silent,
  // for good, and the text mode follows.
  EXPECT_TRUE(sounding_at_restore);
  EXPECT_EQ(last_speaker->text, "speaker false");
  EXPECT_GT(speaker_off, at("vector 28 61440 65363"));
  EXPECT_LT(speaker_off, at("mode 3"));
  EXPECT_FALSE(run.machine.speaker().state().sounding);
}

TEST(ProgramSequence, StepsWithoutATraceEventComeInTheirPlaceToo) {
  for (const std::uint8_t picture_transition : {std::uint8_t{1}, std::uint8_t{10}}) {
    CardRun run;
    run.image.picture_transition() = picture_transition;
    std::vector<std::uint8_t> palette_at_picture;
    std::vector<std::uint16_t> glyph_height_at_frame;
    run.recorder.look = [&](const Event& e) {
      if (e.text.rfind("transition picture", 0) == 0 && e.text.ends_with("begin")) {
        for (int i = 0; i < 256; ++i) {
          const pc::Rgb6 c = run.machine.vga().dac().entry(static_cast<std::uint8_t>(i));
          palette_at_picture.insert(palette_at_picture.end(), {c.red, c.green, c.blue});
        }
      }
      if (e.text == "frame" && glyph_height_at_frame.empty()) {
        glyph_height_at_frame.push_back(image_word(run.machine, 0x8D36));
      }
    };
    const std::vector<std::uint8_t> card = image::make_test_card_image();
    const std::vector<std::uint8_t> picture_palette(card.begin() + 0xF8D0 + 0x000A,
                                                    card.begin() + 0xF8D0 + 0x030A);
    run.go(4.0);
    // load_picture_palette before the picture transition: the DAC holds the picture palette.
    EXPECT_EQ(palette_at_picture, picture_palette) << int{picture_transition};
    // setup_font before the first frame, even one inside a start-up fade-out: font 0 is the
    // 8-row ROM font.
    EXPECT_EQ(glyph_height_at_frame, std::vector<std::uint16_t>{8}) << int{picture_transition};
  }
}

}  // namespace
