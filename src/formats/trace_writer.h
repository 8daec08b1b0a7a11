#pragma once
// The trace: JSON Lines, one event a line, {"t": <virtual microseconds>, "ev": "<name>", ...}
// with the event's fields in the order they were given.

#include <cstdint>
#include <ostream>
#include <string>

#include "hw/bus.h"

namespace formats {

class TraceWriter {
 public:
  explicit TraceWriter(std::ostream& out) : out_(out) {}
  // An event at virtual time `time_ns`, in nanoseconds.
  void write(std::uint64_t time_ns, const hw::TraceEvent& event);

 private:
  std::ostream& out_;
  std::string line_;  // the line being written, its storage kept from one to the next
};

}  // namespace formats
