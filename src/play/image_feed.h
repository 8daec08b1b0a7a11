#pragma once
// Where a watching play gets each new build of its image while it plays (mode13 play --watch):
// the session looks at every retrace, without waiting. A good build replaces the run (the
// session throws ImageReplaced out of it); a bad one leaves it playing, its problems counted in
// the window's title.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "pc/machine.h"

namespace play {

class ImageFeed {
 public:
  struct Build {
    std::optional<std::vector<std::uint8_t>> image;  // nothing when the sources did not build
    std::size_t problems = 0;                        // what kept them from building
  };
  virtual ~ImageFeed() = default;
  // What the sources did since the last look, once their saves have settled; `host_ns` is the
  // host's monotonic clock.
  virtual std::optional<Build> poll(std::int64_t host_ns) = 0;
};

// Thrown out of a run when a new build of its image is to play. `at` is the virtual moment the
// run had reached; `keys` the keystrokes it was given up to then, with their moments, so that
// a run resumed there can be given them again.
struct ImageReplaced {
  std::vector<std::uint8_t> image;
  pc::Nanoseconds at = 0;
  std::vector<std::pair<pc::Nanoseconds, pc::Keystroke>> keys;
};

}  // namespace play
