#pragma once
// The moments of virtual time at which a run takes what the display shows: each an alarm on the
// machine, each taken once, and at the end those the run never reached. Shared by the headless
// render, which writes the moments as PNG files, and the web page's test mode, which writes them
// as text.

#include <cstddef>
#include <set>
#include <string>

#include "pc/machine.h"
#include "pc/timing.h"

namespace media {

class MomentSnapshots {
 public:
  explicit MomentSnapshots(std::set<pc::Nanoseconds> moments) : moments_(std::move(moments)) {}

  // Sets the moments on the machine as alarms, once its observer watches it: a moment at or
  // before the machine's present fires at once.
  void set_alarms(pc::Machine& machine) const;
  // For an alarm at `at`: true when it is one of the moments and not taken yet, which it now is.
  bool take(pc::Nanoseconds at);

  std::size_t taken() const { return taken_.size(); }
  std::set<pc::Nanoseconds> missing() const;

 private:
  std::set<pc::Nanoseconds> moments_;
  std::set<pc::Nanoseconds> taken_;
};

// "at-NNNNNNNNNus": the name of the moment `at`, in whole microseconds.
std::string moment_stem(pc::Nanoseconds at);

}  // namespace media
