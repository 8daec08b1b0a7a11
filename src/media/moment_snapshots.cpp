#include "media/moment_snapshots.h"

#include <cstdio>

namespace media {

void MomentSnapshots::set_alarms(pc::Machine& machine) const {
  for (const pc::Nanoseconds at : moments_) machine.set_alarm(at);
}

bool MomentSnapshots::take(pc::Nanoseconds at) {
  if (!moments_.contains(at) || taken_.contains(at)) return false;
  taken_.insert(at);
  return true;
}

std::set<pc::Nanoseconds> MomentSnapshots::missing() const {
  std::set<pc::Nanoseconds> missing;
  for (const pc::Nanoseconds at : moments_) {
    if (!taken_.contains(at)) missing.insert(at);
  }
  return missing;
}

std::string moment_stem(pc::Nanoseconds at) {
  // snprintf rather than fmt: the web build has the media it needs without fmt.
  char stem[32];
  std::snprintf(stem, sizeof stem, "at-%09lluus", static_cast<unsigned long long>(at / 1000));
  return stem;
}

}  // namespace media
