#pragma once
// How mode13 render paces its run: as fast as the host allows. At every retrace it looks for a
// stop signal (files/stop_signals.h), so that a render stops between two frames with its outputs
// unwritten, and on a terminal it shows how far the run has come.

#include <chrono>
#include <cstdint>

#include "run/pacing.h"
#include "run/sink.h"

namespace render {

class VideoSink;

class HeadlessPacing final : public run::Pacing, public run::Sink {
 public:
  // `progress`: a progress line on stderr; with a video, its frames, and the time left estimated
  // up to the keystroke at `key_at`.
  HeadlessPacing(bool progress, const VideoSink* video, pc::Nanoseconds key_at);

  Takes takes() const override { return {.events = true}; }
  void at_retrace(std::uint64_t retrace, pc::Nanoseconds at) override;
  void on_event(pc::Nanoseconds time, const hw::TraceEvent& event) override;
  // Takes the progress line away.
  void on_end(const run::RunEnd& end) override;

 private:
  void show_run(std::uint64_t retrace, pc::Nanoseconds at);
  void show_video(pc::Nanoseconds at);

  bool progress_;
  const VideoSink* video_;
  pc::Nanoseconds key_at_;
  std::uint64_t frame_passes_ = 0;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point last_shown_;
};

}  // namespace render
