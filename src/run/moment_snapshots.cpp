#include "run/moment_snapshots.h"

#include <cstdio>

namespace run {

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
  // snprintf rather than fmt: the run builds for the web page, which has no fmt.
  char stem[32];
  std::snprintf(stem, sizeof stem, "at-%09lluus", static_cast<unsigned long long>(at / 1000));
  return stem;
}

std::string seconds_text(pc::Nanoseconds t) {
  // A whole number of microseconds has no shorter decimal than its own with the trailing zeros
  // dropped. Below a ten thousandth of a second the number goes in scientific form, as fmt puts
  // it: 5e-05, 1.2e-05.
  const unsigned long long us = (t + 500) / 1000;
  if (us == 0) return "0";
  if (us < 100) {
    const std::string digits = std::to_string(us);
    std::string mantissa = digits.substr(0, 1);
    if (digits.size() == 2 && digits[1] != '0') mantissa += "." + digits.substr(1);
    return mantissa + (digits.size() == 1 ? "e-06" : "e-05");
  }
  char text[48];
  std::snprintf(text, sizeof text, "%llu.%06llu", us / 1'000'000, us % 1'000'000);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

std::string missed_moments_message(pc::Nanoseconds end, const std::set<pc::Nanoseconds>& missed) {
  std::string message = "the run ended at " + seconds_text(end) + " s; no snapshot at";
  for (const pc::Nanoseconds at : missed) message += ' ' + seconds_text(at);
  return message;
}

}  // namespace run
