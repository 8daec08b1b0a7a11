#pragma once
// The trace of a headless run: every event as a line of JSON (formats/trace_writer.h), the
// program's frame passes numbered from 1 over the whole run.

#include <cstdint>
#include <optional>
#include <ostream>

#include "formats/trace_writer.h"
#include "run/sink.h"

namespace render {

class TraceSink final : public run::Sink {
 public:
  explicit TraceSink(std::ostream& out) : writer_(out) {}

  Takes takes() const override { return {.events = true}; }
  void on_event(pc::Nanoseconds time, const hw::TraceEvent& event) override;

 private:
  formats::TraceWriter writer_;
  std::int64_t frame_passes_ = 0;
};

}  // namespace render
