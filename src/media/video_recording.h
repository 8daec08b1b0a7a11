#pragma once
// The video of a headless run: stands between the machine and the run's other observer (which
// it passes every call on to), takes the display at every retrace and the speaker's samples,
// and hands them to a formats::VideoWriter. At the native rate each retrace is a frame, stamped
// with its virtual time on the dot clock; at 60, 50 or 30 frames a second output frame j shows the
// retrace last begun before its moment j / fps (the screen the intro starts from before the
// first one). The sound is the synthesis' 48 kHz samples from power-on, the WAV file's samples,
// so picture and sound keep to the sample over any length.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "formats/video_writer.h"
#include "media/screen_image.h"
#include "pc/machine.h"
#include "sound/speaker_synth.h"

namespace media {

class VideoRecording final : public pc::MachineObserver {
 public:
  // Opens the file, a temporary one of `outputs` (throws formats::VideoSetupError). `progress`: a
  // progress line on stderr, with the time left estimated up to the keystroke at `key_at`
  // virtual seconds.
  VideoRecording(pc::Machine& machine, pc::MachineObserver& next, const std::filesystem::path& path,
                 const formats::VideoSettings& settings, files::OutputFiles& outputs,
                 sound::SpeakerModel model, bool progress, double key_at);

  void on_retrace(std::uint64_t frame) override;
  void on_alarm(pc::Nanoseconds at) override { next_.on_alarm(at); }
  void on_event(pc::Nanoseconds time, const hw::TraceEvent& event) override {
    next_.on_event(time, event);
  }
  bool hears_speaker() const override { return true; }
  void on_speaker(const pc::SpeakerEdge& edge) override;

  // The run has ended at the machine's present time: the last frames and samples, then the
  // file is finished, to take its name with the outputs. Throws std::runtime_error.
  void finish();

  std::uint64_t frames() const { return writer_.frames_added(); }
  std::uint64_t samples() const { return synth_.samples_rendered(); }
  bool has_sound() const { return writer_.has_sound(); }

 private:
  void emit_until(pc::Nanoseconds before);
  void send_shown(std::int64_t pts, std::int64_t duration);
  void send_sound();
  void show_progress();

  pc::Machine& machine_;
  pc::MachineObserver& next_;
  formats::VideoSettings settings_;
  formats::VideoWriter writer_;
  sound::SpeakerSynth synth_;
  std::vector<float> samples_;
  view::IndexedImage shown_;  // the picture the display shows now
  view::IndexedImage taken_;
  bool shown_sent_ = false;        // shown_ has gone to the writer: the next frame repeats it
  std::uint64_t next_output_ = 0;  // at a fixed rate: the next output frame
  bool progress_;
  double key_at_;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point last_progress_;
};

}  // namespace media
