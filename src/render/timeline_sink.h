#pragma once
// The timeline of a run as one of its sinks: the run's events to a TimelineRecorder over the
// run's own image (timeline.h), and the end of the run to close it.

#include <optional>

#include "image/intro_image.h"
#include "render/timeline.h"
#include "run/sink.h"

namespace render {

class TimelineSink final : public run::Sink {
 public:
  explicit TimelineSink(const image::IntroImage& image) : recorder_(image) {}

  Takes takes() const override { return {.events = true}; }
  void on_event(pc::Nanoseconds time, const hw::TraceEvent& event) override {
    recorder_.on_event(time, event);
  }
  void on_end(const run::RunEnd& end) override { end_ = end; }

  // The timeline, once the run has ended; `limit` is the time limit the run was given, which
  // names a run that reached it.
  Timeline finish(pc::Nanoseconds limit);

 private:
  TimelineRecorder recorder_;
  std::optional<run::RunEnd> end_;
};

}  // namespace render
