#pragma once
// What every output of a run implements (the window and the audio device, the recorder's files,
// the page): a run hands each of its sinks, in time order,
//   on_frame    the screen the run starts from, then the screen at each retrace whose picture
//               changed, with its time;
//   on_samples  the speaker's sound as it settles, the same samples for every sink, made once;
//   on_moment   the screen as the display shows it at each moment the run was asked to take;
//   on_event    each trace event of the program and of the machine;
//   on_end      how the run ended.
// At a retrace the samples come before the frame. A sink says once which of them it takes, and
// the run hands each only to the sinks that take it: frames cost a look at the screen at every
// retrace, events come by the thousand. Every sink has the end. The speaker's samples are made
// only when the run is told to hear the speaker. A sink that throws ends the run there, with no
// on_end.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hw/bus.h"
#include "pc/timing.h"
#include "view/indexed_image.h"

namespace run {

// A picture the display shows from `at` on.
struct Frame {
  // The display frame whose retrace it is; none for the screen the run starts from.
  std::optional<std::uint64_t> retrace;
  pc::Nanoseconds at = 0;
  // The run's own, as it stands until the next frame.
  const view::IndexedImage& screen;
};

// The speaker's next samples at sound::sample_rate: sample `first` + i stands for virtual time
// (first + i) / sample_rate, from power-on.
struct Samples {
  std::uint64_t first = 0;
  std::span<const float> values;
};

struct RunEnd {
  pc::Nanoseconds at = 0;  // the virtual time the run ended at
  int exit_code = 0;       // the program's, 0 when it returned
  // Why the machine stopped the run before the program ended (its time limit passed, or it
  // waits for a key that no one will press); nothing when the program ended.
  std::optional<std::string> stopped;
};

class Sink {
 public:
  struct Takes {
    bool frames = false;
    bool samples = false;
    // The samples may come later than the retrace they settle at (they go to a file): when every
    // sink that takes them says so, the run synthesises them on threads of its own beside the
    // emulation.
    bool samples_late = false;
    // Late, and may come on a thread of the synthesis's own, a block at a time in order
    // (on_sample_block): when it is the only sink that takes them, the run's thread never
    // touches them.
    bool samples_beside = false;
    bool moments = false;
    bool events = false;
  };

  virtual ~Sink() = default;
  // Asked once, when the sink is added to a run.
  virtual Takes takes() const = 0;
  virtual void on_frame(const Frame& /*frame*/) {}
  virtual void on_samples(const Samples& /*samples*/) {}
  // A block of the samples, beside (samples_beside): the sink may keep `values` (a move), leaving
  // another vector in their place, of a block it had before or empty. Every block comes before
  // on_end; a throw ends the run at the run's next step.
  virtual void on_sample_block(std::uint64_t first, std::vector<float>& values) {
    on_samples({first, values});
  }
  virtual void on_moment(pc::Nanoseconds /*at*/, const view::IndexedImage& /*screen*/) {}
  virtual void on_event(pc::Nanoseconds /*time*/, const hw::TraceEvent& /*event*/) {}
  virtual void on_end(const RunEnd& /*end*/) {}
};

}  // namespace run
