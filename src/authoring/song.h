#pragma once
// A song as the image holds it: NoteEvents, each an octave, a pitch (1..12 the note C..B of the
// octave; 0 and 13..15 a rest), an articulation (the tone sounds for 10 - a tenths of the
// event) and a duration in 48ths of a BIOS timer tick.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "authoring/authoring_error.h"

namespace authoring {

struct SongEvent {
  std::uint8_t octave = 0;
  std::uint8_t pitch = 0;
  std::uint8_t articulation = 0;
  std::uint16_t duration = 0;

  bool operator==(const SongEvent&) const = default;
};

// The BIOS tick: the 8254's 1,193,182 Hz input divided by 65,536 (about 18.2065 a second).
inline constexpr std::uint64_t pit_hz = 1'193'182;
inline constexpr std::uint64_t pit_clocks_per_tick = 65'536;
inline constexpr std::uint64_t units_per_tick = 48;
// The longest event the player times: 255 ticks.
inline constexpr std::uint16_t longest_duration = 255 * 48 + 47;  // 12,287
inline constexpr std::size_t most_events = 2'491;

// What an import reports besides its events: lengths rounded to the nearest 48th of a tick.
struct SongNote {
  Place place;
  std::string message;
};

struct SongImport {
  std::vector<SongEvent> events;
  std::vector<SongNote> notes;
  double written_seconds = 0;  // the song's length as its source writes it
};

// Whole ticks from written times: each event ends on the tick nearest its written end, so the
// rounding of one event is carried into the next, every event starts on the tick nearest its
// written start and no drift builds up over a song. An event that starts and ends on the same
// tick gets 0 ticks: the player cannot play it (it plays every event for at least one tick), so
// the importers leave it out.
class TickCarry {
 public:
  // The ticks of the next event, which lasts `written_ticks` as written; 0 when it begins and
  // ends on the same tick.
  std::uint64_t next(double written_ticks);
  double written_ticks() const { return written_; }
  std::uint64_t played_ticks() const { return played_; }

 private:
  double written_ = 0;
  std::uint64_t played_ = 0;
};

inline constexpr double tick_seconds =
    static_cast<double>(pit_clocks_per_tick) / static_cast<double>(pit_hz);

// The length of a loop of `events` as their durations write it (48ths of a tick), in seconds.
double durations_seconds(const std::vector<SongEvent>& events);

// The length of a loop of `events` as the player plays it, in seconds.
double played_seconds(const std::vector<SongEvent>& events);

// "written 20.0 s, plays 20.0 s".
std::string song_lengths(double written_seconds, double plays_seconds);

// The player's length of an event in seconds: floor(duration / 48) ticks, at least one.
double event_seconds(const SongEvent& event);

// "A#3", "rest".
std::string event_name(const SongEvent& event);

}  // namespace authoring
