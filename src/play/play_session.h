#pragma once
// Plays a run in real time: watches the machine and, at each retrace, sleeps until the wall
// clock reaches the retrace's virtual time, takes the host's events (keys into the BIOS
// buffer, window changes, quitting) and shows the newest frame when it differs from the one on
// screen, at most once a host display refresh. A retrace due in a refresh that has had its
// frame could show nothing: the run goes straight on to the next retrace, in the next refresh,
// and the two retraces' sound goes out together. At scripted times it writes the emulated display
// and the window as they are.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "play/play_audio.h"
#include "play/play_clock.h"
#include "play/play_window.h"
#include "play/refresh_gate.h"
#include "play/x11_event_watch.h"
#include "run/pacer.h"
#include "run/moment_snapshots.h"
#include "run/screen_capture.h"
#include "run/screen_watch.h"
#include "sound/speaker_synth.h"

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
};

class PlaySession final : public pc::MachineObserver {
 public:
  // `snap_dir` takes the files of the snapshot times set with Machine::set_alarm. With
  // `audio` the speaker is heard through it, as `model` makes it sound. The session keeps to
  // `clock`, or to the host's monotonic clock when none is given.
  PlaySession(pc::Machine& machine, PlayWindow& window, std::filesystem::path snap_dir,
              PlayAudio* audio, sound::SpeakerModel model, PlayClock* clock = nullptr);

  // Shows the display as it is, before the run starts.
  void show_now();
  void on_retrace(std::uint64_t frame) override;
  void on_alarm(pc::Nanoseconds at) override;
  bool hears_speaker() const override { return audio_ != nullptr; }
  void on_speaker(const pc::SpeakerEdge& edge) override { synth_.push(edge); }
  // The run has ended: the last samples to the device, and the time to play them.
  void finish_sound();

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
  // Takes the display; converts and uploads it when it changed. True when it did.
  bool refresh_picture(std::uint64_t frame);
  void screenshot();
  // The speaker's samples up to now to the device.
  void push_sound();
  void snapshot(pc::Nanoseconds at);

  pc::Machine& machine_;
  PlayWindow& window_;
  MonotonicClock monotonic_;
  PlayClock& clock_;
  std::filesystem::path snap_dir_;
  run::Pacer pacer_;
  run::ScreenWatch watch_;
  RefreshGate gate_;
  X11EventWatch host_events_;
  int unpumped_ = 0;          // takes of events since SDL's pump last ran
  view::IndexedImage taken_;  // scratch for the newest capture
  view::IndexedImage shown_;  // what the window holds
  bool redraw_ = true;
  bool unshown_ = false;  // the window holds a picture it has not yet presented
  std::uint64_t last_frame_ = 0;
  PlayStats stats_;
  std::uint64_t snapshots_written_ = 0;
  PlayAudio* audio_;
  sound::SpeakerSynth synth_;
  std::vector<float> samples_;
};

}  // namespace play
