#pragma once
// How a front end paces a run: the run hands it control at every retrace and at every moment
// it was asked to take, once its sinks have had what that brought. Play sleeps there until the
// retrace is due on the wall clock (run::Pacer), presents the newest frame and takes the
// window's events; the page hands control back to the browser until the retrace is due on the
// page's clock; render, as fast as it can, only shows its progress. A front end ends the run
// early by throwing from here (the window was closed, a stop signal came).

#include <cstdint>

#include "pc/timing.h"

namespace run {

class Pacing {
 public:
  virtual ~Pacing() = default;
  // Display frame `retrace`'s retrace has begun, at virtual time `at`.
  virtual void at_retrace(std::uint64_t retrace, pc::Nanoseconds at) = 0;
  // A moment the run was asked to take is due; the sinks have its screen.
  virtual void at_moment(pc::Nanoseconds /*at*/) {}
};

}  // namespace run
