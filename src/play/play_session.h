#pragma once
// Play's front end over a run (run/intro_run.h): its pacing and its sink. At each retrace it
// sleeps until the wall clock reaches the retrace's virtual time (run::Pacer), takes the host's
// events (keys into the BIOS buffer, window changes, quitting) and shows the newest frame when it
// differs from the one on screen, at most once a host display refresh. A retrace due in a
// refresh that has had its frame could show nothing: the run goes straight on to the next
// retrace, in the next refresh, and the two retraces' sound goes out together. At the moments
// the run takes it writes the emulated display and the window as they are.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "play/image_feed.h"
#include "play/play_audio.h"
#include "play/play_clock.h"
#include "play/play_window.h"
#include "play/refresh_gate.h"
#include "play/x11_event_watch.h"
#include "run/intro_run.h"
#include "run/pacer.h"
#include "run/pacing.h"
#include "run/sink.h"

namespace play {

// Thrown out of the run when the window is closed or the process is told to stop (Ctrl+C).
struct PlayClosed {};

struct PlayStats {
  std::uint64_t retraces = 0;
  std::uint64_t frames_shown = 0;  // frames drawn and presented
  std::uint64_t passed = 0;        // retraces run through at once: their refresh had its frame
  std::int64_t max_late_ns = 0;    // furthest the wall clock was past a due moment
  std::uint64_t late_moments = 0;  // due moments the wall clock was more than 2 ms past
  std::uint64_t reanchors = 0;     // stalls past the limit
  std::uint64_t replayed = 0;      // retraces run unseen up to where the run resumed
};

class PlaySession final : public run::Sink, public run::Pacing {
 public:
  // Plays `run` in `window`; add it to the run as its sink and its pacing. `snap_dir` takes the
  // files of the moments the run takes. With `audio` the speaker is heard through it (the run
  // must hear it). The session keeps to `clock`, or to the host's monotonic clock when none is
  // given.
  PlaySession(run::IntroRun& run, PlayWindow& window, std::filesystem::path snap_dir,
              PlayAudio* audio, PlayClock* clock = nullptr);

  Takes takes() const override {
    return {.frames = true, .samples = audio_ != nullptr, .moments = true};
  }
  // The screen the run starts from is shown at once; a retrace's waits for its moment.
  void on_frame(const run::Frame& frame) override;
  void on_samples(const run::Samples& samples) override;
  void on_moment(pc::Nanoseconds at, const view::IndexedImage& screen) override;
  // The last samples to the device, and the time to play them.
  void on_end(const run::RunEnd& end) override;
  void at_retrace(std::uint64_t retrace, pc::Nanoseconds at) override;
  void at_moment(pc::Nanoseconds at) override;

  // Looks at `feed` at every retrace: a good build ends the run with ImageReplaced, a bad one
  // counts its problems in the window's title, which is `title` otherwise.
  void watch(ImageFeed* feed, std::string title);
  // The run is replayed to virtual time `at` as fast as it goes, unseen and unheard, and
  // played from there; `keys` are the keystrokes it was given up to then.
  void resume_at(pc::Nanoseconds at, std::vector<std::pair<pc::Nanoseconds, pc::Keystroke>> keys) {
    resume_at_ = at;
    keys_ = std::move(keys);
  }
  // After the run has ended: shows its last picture, taking the host's events, until the feed
  // has a new build (ImageReplaced) or the window is closed (PlayClosed).
  [[noreturn]] void idle();

  PlayStats stats() const;
  std::uint64_t snapshots_written() const { return snapshots_written_; }

 private:
  // Sleeps until virtual time `at` is due on the wall clock, then takes the host's events.
  // Gives how late the wall clock woke past the due moment.
  std::int64_t pace(pc::Nanoseconds at);
  // The events SDL holds, after its pump has looked for the host's when the host has some, when
  // `pump`, or when it last looked a while ago.
  void take_events(bool pump);
  void take_key(const SDL_KeyboardEvent& key);
  // F9's step of the speaker model, at the retrace the run is at.
  void step_speaker_model();
  // Gives the window `screen` when it holds another picture. True when it did.
  bool show_picture(const view::IndexedImage& screen);
  void screenshot();
  // The samples the run has given since the last push, to the device.
  void push_sound();
  // A new build from the feed, if it has one.
  void look_at_feed();

  run::IntroRun& run_;
  PlayWindow& window_;
  MonotonicClock monotonic_;
  PlayClock& clock_;
  std::filesystem::path snap_dir_;
  run::Pacer pacer_;
  RefreshGate gate_;
  X11EventWatch host_events_;
  int unpumped_ = 0;           // takes of events since SDL's pump last ran
  view::IndexedImage shown_;   // what the window holds
  bool new_frame_ = false;     // the run has a frame the window may not hold
  view::IndexedImage moment_;  // the screen of the moment being taken
  bool redraw_ = true;
  bool unshown_ = false;  // the window holds a picture it has not yet presented
  std::uint64_t last_frame_ = 0;
  PlayStats stats_;
  std::uint64_t snapshots_written_ = 0;
  ImageFeed* feed_ = nullptr;
  std::string title_;
  std::size_t problems_ = 0;  // in the title now
  pc::Nanoseconds resume_at_ = 0;
  std::vector<std::pair<pc::Nanoseconds, pc::Keystroke>> keys_;  // the keystrokes given
  PlayAudio* audio_;
  bool model_step_ = false;   // F9 was pressed: the model steps at the next retrace
  std::vector<float> sound_;  // samples given since the last push
};

}  // namespace play
