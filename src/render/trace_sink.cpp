/*
 * Passes events to the writer, numbering the frame ones.
 */
#include "render/trace_sink.h"

namespace render {

void TraceSink::on_event(pc::Nanoseconds time, const hw::TraceEvent& event) {
  if (event.name == "frame") {
    // Built afresh, so any fields of the incoming event are dropped.
    hw::TraceEvent numbered("frame");
    numbered.add("n", ++frame_passes_);
    writer_.write(time, numbered);
    return;
  }
  writer_.write(time, event);
}

}  // namespace render
