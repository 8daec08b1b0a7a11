#include "authoring/song.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace authoring {

double event_seconds(const SongEvent& event) {
  const std::uint64_t ticks = std::max<std::uint64_t>(event.duration / units_per_tick, 1);
  return static_cast<double>(ticks * pit_clocks_per_tick) / static_cast<double>(pit_hz);
}

std::uint64_t TickCarry::next(double written_ticks) {
  written_ += written_ticks;
  const double nearest = std::floor(written_ + 0.5);
  const std::uint64_t end = nearest > 0 ? static_cast<std::uint64_t>(nearest) : 0;
  const std::uint64_t ticks = end > played_ ? end - played_ : 0;
  played_ += ticks;
  return ticks;
}

double durations_seconds(const std::vector<SongEvent>& events) {
  std::uint64_t units = 0;
  for (const SongEvent& event : events) units += event.duration;
  return static_cast<double>(units) / units_per_tick * tick_seconds;
}

double played_seconds(const std::vector<SongEvent>& events) {
  double seconds = 0;
  for (const SongEvent& event : events) seconds += event_seconds(event);
  return seconds;
}

std::string song_lengths(double written_seconds, double plays_seconds) {
  return fmt::format("written {:.1f} s, plays {:.1f} s", written_seconds, plays_seconds);
}

std::string event_name(const SongEvent& event) {
  static constexpr std::array<std::string_view, 12> names{"C",  "C#", "D",  "D#", "E",  "F",
                                                          "F#", "G",  "G#", "A",  "A#", "B"};
  if (event.pitch < 1 || event.pitch > 12) return "rest";
  return fmt::format("{}{}", names[event.pitch - 1u], event.octave);
}

}  // namespace authoring
