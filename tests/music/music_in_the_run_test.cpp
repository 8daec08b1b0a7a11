// The music in the whole run: on time in every transition, and silent once the hook is gone.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/intro_image.h"
#include "image/test_card_image.h"
#include "run/intro_run.h"
#include "support/keyed_run.h"

namespace {

using image::IntroImage;
using pc::Nanoseconds;

class NoteTimes final : public pc::MachineObserver {
 public:
  void on_event(Nanoseconds time, const hw::TraceEvent& event) override {
    if (event.name == "note" || event.name == "rest") notes.push_back(time);
    if (event.name == "frame") frames.push_back(time);
    if (event.name == "vector") vectors.push_back(time);
    if (event.name == "transition") transitions.push_back(time);
  }
  std::vector<Nanoseconds> notes;
  std::vector<Nanoseconds> frames;
  std::vector<Nanoseconds> vectors;
  std::vector<Nanoseconds> transitions;  // start, picture and exit; begin and end of each
};

// BIOS tick k falls due at the PIT clock edge that ends counter 0's k-th period of 65,536
// clocks: the first nanosecond at or after k x 65,536 / 1,193,182 s.
Nanoseconds tick_due(std::uint64_t k) {
  const unsigned long long scaled = k * 65'536ULL * 1'000'000'000ULL;  // k < 280,000 here
  return (scaled + 1'193'181) / 1'193'182;
}

// The test card image with a song of one-tick events, a note and a rest: an event starts on
// every tick.
std::vector<std::uint8_t> image_with_an_event_every_tick() {
  std::vector<std::uint8_t> bytes = image::make_test_card_image();
  const IntroImage image(IntroImage::Bytes(bytes.data(), image::image_size), 0);
  image.song_event_count() = 2;
  for (std::size_t k = 0; k < 2; ++k) {
    const image::NoteEvent e = image.note_event(k);
    e.octave = 4;
    e.pitch_articulation = k == 0 ? 0x10 : 0x00;
    e.duration = 48;
  }
  image.music_switch() = 1;
  return bytes;
}

TEST(MusicInTheRun, EveryEventStartsWithin20UsOfItsTickInEveryTransition) {
  const std::vector<std::uint8_t> bytes = image_with_an_event_every_tick();
  for (std::uint8_t transition = 0; transition <= 10; ++transition) {
    run::IntroRun intro(bytes);
    NoteTimes times;
    intro.watch_machine(times);
    intro.image().picture_transition() = transition;
    intro.image().exit_transition() = transition;
    test_support::run_with_key_at(intro, 0.5);

    ASSERT_EQ(times.vectors.size(), 2u);
    ASSERT_EQ(times.transitions.size(), 6u);
    const Nanoseconds installed = times.vectors[0];
    const Nanoseconds restored = times.vectors[1];
    // One event in each tick from the installation to the restoration, none outside.
    std::uint64_t first = 1;
    while (tick_due(first) < installed) ++first;
    std::uint64_t after_last = first;
    while (tick_due(after_last) < restored) ++after_last;
    ASSERT_EQ(times.notes.size(), after_last - first) << int{transition};
    std::uint64_t during_picture = 0;
    std::uint64_t during_exit = 0;
    for (std::size_t i = 0; i < times.notes.size(); ++i) {
      const Nanoseconds due = tick_due(first + i);
      EXPECT_GE(times.notes[i], due) << int{transition} << " tick " << first + i;
      // The fade-in blacks the DAC out in one transfer with interrupts disabled (769 port
      // writes, about 0.77 ms from the transition's start): a tick that falls due then runs
      // when they are enabled again, as on the PC.
      const bool in_blackout = [&] {
        if (transition != 9) return false;
        for (const Nanoseconds begin : {times.transitions[2], times.transitions[4]}) {
          if (due >= begin && due < begin + 800'000) return times.notes[i] < begin + 820'000;
        }
        return false;
      }();
      if (!in_blackout) {
        EXPECT_LT(times.notes[i] - due, 20'000u) << int{transition} << " tick " << first + i;
      }
      if (times.notes[i] > times.transitions[2] && times.notes[i] < times.transitions[3]) {
        ++during_picture;
      }
      if (times.notes[i] > times.transitions[4] && times.notes[i] < times.transitions[5]) {
        ++during_exit;
      }
    }
    // Every transition but the instant wipe lasts at least a few ticks.
    if (transition != 0) {
      EXPECT_GE(during_picture, 3u) << int{transition};
      EXPECT_GE(during_exit, 3u) << int{transition};
    }
  }
}

TEST(MusicInTheRun, TheMusicPlaysOnWhileTheScrollTextWaits) {
  run::IntroRun intro(image_with_an_event_every_tick());
  NoteTimes times;
  intro.watch_machine(times);
  const std::string script = "[Sw,200]A[END]";  // about two seconds without a frame
  std::ranges::copy(script, intro.image().script_text().begin());
  test_support::run_with_key_at(intro, 4.5);

  // The wait: the longest gap between two frame passes.
  std::size_t after = 1;
  for (std::size_t i = 1; i < times.frames.size(); ++i) {
    if (times.frames[i] - times.frames[i - 1] > times.frames[after] - times.frames[after - 1]) {
      after = i;
    }
  }
  const Nanoseconds from = times.frames[after - 1];
  const Nanoseconds to = times.frames[after];
  ASSERT_GT(to - from, 1'900'000'000u);
  // An event on every tick of it, each on time.
  std::uint64_t k = 1;
  while (tick_due(k) <= from) ++k;
  std::size_t n = 0;
  while (n < times.notes.size() && times.notes[n] < tick_due(k)) ++n;
  for (; tick_due(k) < to; ++k, ++n) {
    ASSERT_LT(n, times.notes.size());
    EXPECT_GE(times.notes[n], tick_due(k)) << "tick " << k;
    EXPECT_LT(times.notes[n] - tick_due(k), 20'000u) << "tick " << k;
  }
}

}  // namespace
