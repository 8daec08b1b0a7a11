/*
 * Closes the recording with the run's end.
 */
#include "render/timeline_sink.h"

namespace render {

Timeline TimelineSink::finish(pc::Nanoseconds limit) {
  const run::RunEnd end = end_.value_or(run::RunEnd{});
  std::string why;
  // A run that exits by itself leaves this empty.
  if (end.stopped) why = end.at >= limit ? "time limit" : "stopped";
  return recorder_.finish(end.at, why);
}

}  // namespace render
