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

// libsmf trusts the files it reads (a malformed one can make it read past its buffer or stop the
// program on an assertion), so the file is read here first, strictly to the format, and libsmf
// is given a plain copy of it: the same tracks and timing, with only the note and tempo events.
struct PlainFile {
  Bytes bytes;
  // For each track, the number in the original track of each event kept (from 1).
  std::vector<std::vector<int>> event_numbers;
};

class SmfReader {
 public:
  SmfReader(std::span<const std::uint8_t> bytes, const std::string& file)
      : b_(bytes), file_(file) {}

  PlainFile plain() {
    if (b_.size() < 14 || !tag_at(0, "MThd")) fail(0, "not a Standard MIDI File (no MThd header)");
    if (be(4, 4) != 6) fail(4, "the MThd chunk is not 6 bytes long");
    const auto format = be(8, 2);
    const auto tracks = be(10, 2);
    const auto division = be(12, 2);
    if (format > 2) fail(8, fmt::format("format {} is not a MIDI file format (0, 1 or 2)", format));
    if (format == 2) fail(8, "format 2 (independent sequences) is not supported");
    if ((division & 0x8000) != 0) fail(12, "SMPTE time division is not supported");
    if (division == 0) fail(12, "a time division of 0 pulses a quarter note");
    if (tracks == 0) fail(10, "the file has no tracks");
    PlainFile plain;
    plain.bytes = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    put16(plain.bytes, static_cast<std::uint32_t>(tracks));
    put16(plain.bytes, static_cast<std::uint32_t>(division));
    std::size_t at = 14;
    for (std::uint64_t t = 0; t < tracks; ++t) {
      // Chunks of other kinds are skipped, as the format asks.
      while (true) {
        if (b_.size() - at < 8) fail(at, fmt::format("the file ends before track {}", t + 1));
        const std::uint64_t length = be(at + 4, 4);
        if (length > b_.size() - at - 8) fail(at, "a chunk runs past the end of the file");
        const bool track = tag_at(at, "MTrk");
        at += 8;
        if (track) {
          plain.event_numbers.emplace_back();
          track_(at, at + static_cast<std::size_t>(length), plain);
        }
        at += static_cast<std::size_t>(length);
        if (track) break;
      }
    }
    return plain;
  }

 private:
  [[noreturn]] void fail(std::size_t at, const std::string& message) const {
    throw AuthoringError({file_, 0, 0, fmt::format("byte {}", at)}, message);
  }
  bool tag_at(std::size_t at, const char* tag) const {
    return std::equal(tag, tag + 4, b_.begin() + static_cast<std::ptrdiff_t>(at));
  }
  std::uint64_t be(std::size_t at, std::size_t n) const {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < n; ++k) v = (v << 8) | b_[at + k];
    return v;
  }
  static void put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  }
  static void put32(Bytes& out, std::uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
  }
  static void put_vlq(Bytes& out, std::uint64_t v) {
    std::uint8_t groups[5];
    std::size_t n = 0;
    do {
      groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
      v >>= 7;
    } while (v != 0 && n < 5);
    while (n > 1) out.push_back(static_cast<std::uint8_t>(0x80 | groups[--n]));
    out.push_back(groups[0]);
  }
  // A variable-length quantity of at most four bytes, within [at, end).
  std::uint64_t vlq(std::size_t& at, std::size_t end) const {
    std::uint64_t v = 0;
    for (int k = 0; k < 4; ++k) {
      if (at >= end) fail(at, "the track ends inside a number");
      const std::uint8_t byte = b_[at++];
      v = (v << 7) | (byte & 0x7F);
      if ((byte & 0x80) == 0) return v;
    }
    fail(at, "a number longer than four bytes");
  }

  void track_(std::size_t at, std::size_t end, PlainFile& plain) const {
    Bytes body;
    std::uint64_t pending_delta = 0;  // time of events left out, carried to the next one kept
    std::uint8_t running = 0;
    int number = 0;
    bool ended = false;
    while (at < end && !ended) {
      ++number;
      pending_delta += vlq(at, end);
      if (pending_delta > 0x0FFFFFFF) fail(at, "the track is too long");
      if (at >= end) fail(at, "the track ends after a delta time");
      const std::size_t event_at = at;
      std::uint8_t status = b_[at];
      if (status >= 0x80) {
        ++at;
      } else if (running == 0) {
        fail(event_at, "a data byte with no status before it");
      } else {
        status = running;
      }
      Bytes kept;
      if (status < 0xF0) {
        running = status;
        const std::size_t data = (status & 0xE0) == 0xC0 ? 1 : 2;
        if (end - at < data) fail(event_at, "the track ends inside an event");
        for (std::size_t k = 0; k < data; ++k) {
          if (b_[at + k] >= 0x80) fail(at + k, "a status byte where a data byte belongs");
        }
        const std::uint8_t kind = status & 0xF0;
        if (kind == 0x80 || kind == 0x90) kept = {status, b_[at], b_[at + 1]};
        at += data;
      } else if (status == 0xFF) {
        running = 0;
        if (at >= end) fail(event_at, "the track ends inside a meta event");
        const std::uint8_t type = b_[at++];
        const std::uint64_t length = vlq(at, end);
        if (length > end - at) fail(event_at, "a meta event runs past the end of its track");
        if (type == 0x51 && length == 3) kept = {0xFF, 0x51, 0x03, b_[at], b_[at + 1], b_[at + 2]};
        if (type == 0x2F) ended = true;
        at += static_cast<std::size_t>(length);
      } else if (status == 0xF0 || status == 0xF7) {
        running = 0;
        const std::uint64_t length = vlq(at, end);
        if (length > end - at) fail(event_at, "a system exclusive event runs past its track");
        at += static_cast<std::size_t>(length);
      } else {
        fail(event_at, fmt::format("status {:02X}h does not belong in a MIDI file", status));
      }
      if (kept.empty() || ended) continue;
      put_vlq(body, pending_delta);
      pending_delta = 0;
      body.insert(body.end(), kept.begin(), kept.end());
      plain.event_numbers.back().push_back(number);
    }
    put_vlq(body, pending_delta);
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    plain.bytes.insert(plain.bytes.end(), {'M', 'T', 'r', 'k'});
    put32(plain.bytes, static_cast<std::uint32_t>(body.size()));
    plain.bytes.insert(plain.bytes.end(), body.begin(), body.end());
  }

  std::span<const std::uint8_t> b_;
  const std::string& file_;
};

}  // namespace

SongImport read_midi_song(std::span<const std::uint8_t> bytes, const std::string& file,
                          int track_number) {
  const Place whole{file, 0, 0, {}};
  const PlainFile plain = SmfReader(bytes, file).plain();
  std::string messages;
  const GLogFunc previous = g_log_set_default_handler(keep_message, &messages);
  std::unique_ptr<smf_t, SmfDeleter> smf(
      smf_load_from_memory(plain.bytes.data(), static_cast<int>(plain.bytes.size())));
  g_log_set_default_handler(previous, nullptr);
  if (!smf) {
    throw AuthoringError(whole, fmt::format("not a readable MIDI file{}",
                                            messages.empty() ? "" : " (" + messages + ")"));
  }

  const auto changes_of = [&](smf_track_t* track) {
    std::vector<NoteChange> changes;
    const std::vector<int>& numbers =
        plain.event_numbers[static_cast<std::size_t>(track->track_number - 1)];
    for (int i = 1; i <= track->number_of_events; ++i) {
      const smf_event_t* e = smf_track_get_event_by_number(track, i);
      if (e == nullptr || smf_event_is_metadata(e) || e->midi_buffer_length < 3) continue;
      const int status = e->midi_buffer[0] & 0xF0;
      const int note = e->midi_buffer[1] & 0x7F;
      const int velocity = e->midi_buffer[2] & 0x7F;
      // The event's number in the original track, for messages.
      const int number =
          i <= static_cast<int>(numbers.size()) ? numbers[static_cast<std::size_t>(i - 1)] : i;
      if (status == 0x90 && velocity > 0) {
        changes.push_back({e->time_pulses, e->time_seconds, number, note, true});
      } else if (status == 0x80 || status == 0x90) {
        changes.push_back({e->time_pulses, e->time_seconds, number, note, false});
      }
    }
    return changes;
  };

  std::vector<NoteChange> changes;
  if (track_number > 0) {
    if (track_number > smf->number_of_tracks) {
      throw SettingError(whole, fmt::format("there is no track {}; the file has {}", track_number,
                                            smf->number_of_tracks));
    }
    changes = changes_of(smf_get_track_by_number(smf.get(), track_number));
    if (changes.empty()) {
      throw SettingError(whole, fmt::format("track {} has no notes", track_number));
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
  const double ticks_per_second = 1.0 / tick_seconds;

  SongImport song;
  std::size_t rounded = 0;
  std::uint64_t events_past = 0;  // events beyond the most the image holds
  Place first_past;
  std::multiset<int> held;
  std::optional<int> sounding;  // the note of the event under way, if it is one
  double segment_start = 0.0;
  const auto close_segment = [&](double end, const NoteChange& at) {
    const double exact_start = segment_start * ticks_per_second;
    const double exact_end = end * ticks_per_second;
    const auto start_ticks = static_cast<std::uint64_t>(std::llround(exact_start));
    const auto end_ticks = static_cast<std::uint64_t>(std::llround(exact_end));
    segment_start = end;
    song.written_seconds = std::max(song.written_seconds, end);
    if (std::abs(exact_end - exact_start - static_cast<double>(end_ticks) +
                 static_cast<double>(start_ticks)) > 1e-6) {
      ++rounded;
    }
    if (end_ticks <= start_ticks) return;
    SongEvent event;
    if (sounding) {
      event.octave = static_cast<std::uint8_t>(*sounding / 12 - 2);
      event.pitch = static_cast<std::uint8_t>(*sounding % 12 + 1);
    }
    // The player times at most 255 ticks an event: longer parts are cut into several.
    constexpr std::uint64_t longest_part = 255;
    std::uint64_t left = end_ticks - start_ticks;
    for (; left > 0 && song.events.size() < most_events; left -= std::min(left, longest_part)) {
      event.duration = static_cast<std::uint16_t>(std::min(left, longest_part) * units_per_tick);
      song.events.push_back(event);
    }
    // The parts past the events the image holds are only counted, so that the error can say
    // how long the song is.
    if (left > 0) {
      if (events_past == 0) first_past = place_of(at);
      events_past += (left + longest_part - 1) / longest_part;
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
  if (events_past > 0) {
    throw AuthoringError(first_past, fmt::format("the song is {} events long; the image holds at "
                                                 "most {}",
                                                 most_events + events_past, most_events));
  }
  if (rounded > 0) {
    song.notes.push_back(
        {whole, fmt::format("{} length{} did not fall on a whole tick and {} rounded so "
                            "that each note starts on the tick nearest its time",
                            rounded, rounded == 1 ? "" : "s", rounded == 1 ? "was" : "were")});
  }
  return song;
}

}  // namespace authoring
