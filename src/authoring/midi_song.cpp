#include "authoring/midi_song.h"

#include <fmt/format.h>
#include <glib.h>
#include <smf.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace authoring {
namespace {

struct SmfDeleter {
  void operator()(smf_t* smf) const { smf_delete(smf); }
};

// libsmf tells what it dislikes through GLib's log; the messages are kept for the error.
void keep_message(const gchar*, GLogLevelFlags, const gchar* message, gpointer kept) {
  auto* text = static_cast<std::string*>(kept);
  if (!text->empty()) *text += "; ";
  *text += message;
}

struct NoteChange {
  int pulses;
  double seconds;
  int number;  // the event's number in its track
  int note;
  bool on;
};

// Chunks a MIDI file must have in order for libsmf to read it without tripping over its own
// checks: the header chunk, then chunks whose lengths stay inside the file.
std::optional<std::string> structure_problem(std::span<const std::uint8_t> bytes) {
  const auto be32 = [&](std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
  };
  if (bytes.size() < 14 || bytes[0] != 'M' || bytes[1] != 'T' || bytes[2] != 'h' ||
      bytes[3] != 'd') {
    return "not a Standard MIDI File (no MThd header)";
  }
  std::size_t at = 0;
  while (at + 8 <= bytes.size()) {
    const std::uint64_t length = be32(at + 4);
    if (length > bytes.size() - at - 8) {
      return fmt::format("the chunk at byte {} runs past the end of the file", at);
    }
    at += 8 + static_cast<std::size_t>(length);
  }
  return std::nullopt;
}

}  // namespace

SongImport read_midi_song(std::span<const std::uint8_t> bytes, const std::string& file,
                          int track_number) {
  const Place whole{file, 0, 0, {}};
  if (const auto problem = structure_problem(bytes)) throw AuthoringError(whole, *problem);
  std::string messages;
  const GLogFunc previous = g_log_set_default_handler(keep_message, &messages);
  std::unique_ptr<smf_t, SmfDeleter> smf(
      smf_load_from_memory(bytes.data(), static_cast<int>(bytes.size())));
  g_log_set_default_handler(previous, nullptr);
  if (!smf) {
    throw AuthoringError(whole, fmt::format("not a readable MIDI file{}",
                                            messages.empty() ? "" : " (" + messages + ")"));
  }

  const auto changes_of = [&](smf_track_t* track) {
    std::vector<NoteChange> changes;
    for (int i = 1; i <= track->number_of_events; ++i) {
      const smf_event_t* e = smf_track_get_event_by_number(track, i);
      if (e == nullptr || smf_event_is_metadata(e) || e->midi_buffer_length < 3) continue;
      const int status = e->midi_buffer[0] & 0xF0;
      const int note = e->midi_buffer[1] & 0x7F;
      const int velocity = e->midi_buffer[2] & 0x7F;
      if (status == 0x90 && velocity > 0) {
        changes.push_back({e->time_pulses, e->time_seconds, i, note, true});
      } else if (status == 0x80 || status == 0x90) {
        changes.push_back({e->time_pulses, e->time_seconds, i, note, false});
      }
    }
    return changes;
  };

  std::vector<NoteChange> changes;
  if (track_number > 0) {
    if (track_number > smf->number_of_tracks) {
      throw AuthoringError(whole, fmt::format("there is no track {}; the file has {}", track_number,
                                              smf->number_of_tracks));
    }
    changes = changes_of(smf_get_track_by_number(smf.get(), track_number));
    if (changes.empty()) {
      throw AuthoringError(whole, fmt::format("track {} has no notes", track_number));
    }
  } else {
    for (int t = 1; t <= smf->number_of_tracks && changes.empty(); ++t) {
      changes = changes_of(smf_get_track_by_number(smf.get(), t));
      track_number = t;
    }
    if (changes.empty()) throw AuthoringError(whole, "no track has notes");
  }

  const auto place_of = [&](const NoteChange& c) {
    return Place{file, 0, 0,
                 fmt::format("track {}, event {} ({:.3f} s)", track_number, c.number, c.seconds)};
  };
  const double units_per_second =
      static_cast<double>(units_per_tick * pit_hz) / static_cast<double>(pit_clocks_per_tick);

  SongImport song;
  std::size_t rounded = 0;
  std::multiset<int> held;
  std::optional<int> sounding;  // the note of the event under way, if it is one
  double segment_start = 0.0;
  const auto close_segment = [&](double end, const NoteChange& at) {
    const double exact_start = segment_start * units_per_second;
    const double exact_end = end * units_per_second;
    const auto start_units = static_cast<std::uint64_t>(std::llround(exact_start));
    const auto end_units = static_cast<std::uint64_t>(std::llround(exact_end));
    segment_start = end;
    if (end_units <= start_units) return;
    if (std::abs(exact_end - exact_start - static_cast<double>(end_units - start_units)) > 1e-6) {
      ++rounded;
    }
    SongEvent event;
    if (sounding) {
      event.octave = static_cast<std::uint8_t>(*sounding / 12 - 2);
      event.pitch = static_cast<std::uint8_t>(*sounding % 12 + 1);
    }
    // The player times at most 255 ticks an event: longer parts are cut into several.
    constexpr std::uint64_t longest_part = 255 * units_per_tick;
    for (std::uint64_t left = end_units - start_units; left > 0;) {
      const std::uint64_t part = std::min(left, longest_part);
      if (song.events.size() >= most_events) {
        throw AuthoringError(place_of(at),
                             fmt::format("the song holds at most {} events", most_events));
      }
      event.duration = static_cast<std::uint16_t>(part);
      song.events.push_back(event);
      left -= part;
    }
  };

  for (std::size_t i = 0; i < changes.size();) {
    // All changes at one moment together: offs first, so that a note struck again restarts.
    std::size_t end = i;
    bool struck_top = false;
    while (end < changes.size() && changes[end].pulses == changes[i].pulses) ++end;
    for (std::size_t k = i; k < end; ++k) {
      if (!changes[k].on) {
        if (const auto it = held.find(changes[k].note); it != held.end()) held.erase(it);
      }
    }
    for (std::size_t k = i; k < end; ++k) {
      if (!changes[k].on) continue;
      if (changes[k].note < 24) {
        throw AuthoringError(
            place_of(changes[k]),
            fmt::format("note {} lies below C of octave 0 (MIDI note 24)", changes[k].note));
      }
      held.insert(changes[k].note);
    }
    const std::optional<int> top = held.empty() ? std::nullopt : std::optional<int>(*held.rbegin());
    for (std::size_t k = i; k < end; ++k) {
      if (changes[k].on && top && changes[k].note == *top) struck_top = true;
    }
    if (top != sounding || struck_top) {
      close_segment(changes[i].seconds, changes[i]);
      sounding = top;
    }
    i = end;
  }
  if (sounding) close_segment(smf_get_length_seconds(smf.get()), changes.back());
  if (rounded > 0) {
    song.notes.push_back(
        {whole, fmt::format("{} length{} did not fall on a 48th of a tick and "
                            "{} rounded to the nearest",
                            rounded, rounded == 1 ? "" : "s", rounded == 1 ? "was" : "were")});
  }
  return song;
}

}  // namespace authoring
