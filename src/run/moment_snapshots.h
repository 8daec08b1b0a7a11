#pragma once
// The moments of virtual time at which a run takes what the display shows: each an alarm on the
// machine, each taken once, and at the end those the run never reached, told in the one wording
// that render, play and the web page's test mode share.

#include <cstddef>
#include <set>
#include <string>

#include "pc/machine.h"
#include "pc/timing.h"

namespace run {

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

// Time `t` in seconds as an author writes it, rounded to the microsecond: 8.5, 900, 0.25 (the
// shortest text that reads back as pc::timing::to_seconds(t), as fmt prints that number).
std::string seconds_text(pc::Nanoseconds t);

// "the run ended at 6.488666 s; no snapshot at 900 1200": the moments of a run that ended at
// `end` which it never reached.
std::string missed_moments_message(pc::Nanoseconds end, const std::set<pc::Nanoseconds>& missed);

}  // namespace run
