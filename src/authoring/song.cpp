#include "authoring/song.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace authoring {

double event_seconds(const SongEvent& event) {
  const std::uint64_t ticks = std::max<std::uint64_t>(event.duration / units_per_tick, 1);
  return static_cast<double>(ticks * pit_clocks_per_tick) / static_cast<double>(pit_hz);
}

std::string event_name(const SongEvent& event) {
  static constexpr std::array<std::string_view, 12> names{"C",  "C#", "D",  "D#", "E",  "F",
                                                          "F#", "G",  "G#", "A",  "A#", "B"};
  if (event.pitch < 1 || event.pitch > 12) return "rest";
  return fmt::format("{}{}", names[event.pitch - 1u], event.octave);
}

}  // namespace authoring
