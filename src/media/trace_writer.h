#pragma once
// The trace: JSON Lines, one event a line, {"t": <virtual microseconds>, "ev": "<name>", ...}
// with the event's fields in the order they were given.

#include <ostream>
#include <string>

#include "hw/bus.h"
#include "pc/timing.h"

namespace media {

class TraceWriter {
 public:
  explicit TraceWriter(std::ostream& out) : out_(out) {}
  void write(pc::Nanoseconds time, const hw::TraceEvent& event);

 private:
  std::ostream& out_;
  std::string line_;  // the line being written, its storage kept from one to the next
};

}  // namespace media
