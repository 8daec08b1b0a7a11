#include "authoring/music_macro.h"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <cctype>
#include <cstdlib>

#include "authoring/authoring_error.h"

namespace authoring {
namespace {

constexpr int first_tempo = 32;
constexpr int last_tempo = 255;
constexpr int start_tempo = 120;
constexpr int start_octave = 4;
constexpr int start_length = 4;
constexpr int top_octave = 8;
constexpr int most_dots = 8;

enum Articulation : std::uint8_t { legato = 0, normal = 1, staccato = 2 };

// A length in 48ths of a tick, as an exact fraction (the player plays whole ticks of it): a
// 1/length note with `dots` at `tempo` quarter notes a minute lasts 240 / (tempo x length) x (2 -
// 1/2^dots) seconds.
struct ExactUnits {
  std::uint64_t numerator;
  std::uint64_t denominator;

  double ticks() const {
    return static_cast<double>(numerator) / static_cast<double>(denominator * units_per_tick);
  }
  bool whole_ticks() const { return numerator % (denominator * units_per_tick) == 0; }
};

ExactUnits exact_units(int tempo, int length, int dots) {
  const std::uint64_t scale = std::uint64_t{1} << dots;
  return {units_per_tick * pit_hz * 240 * (2 * scale - 1),
          pit_clocks_per_tick * static_cast<std::uint64_t>(tempo) *
              static_cast<std::uint64_t>(length) * scale};
}

class Reader {
 public:
  Reader(std::string_view text, const std::string& file) : text_(text), file_(file) {}

  SongImport read() {
    skip_blank();
    while (at_ < text_.size()) {
      command();
      skip_blank();
    }
    if (events_past_ > 0) {
      fail(first_past_, fmt::format("the song is {} events long; the image holds at most {}",
                                    most_events + events_past_, most_events));
    }
    if (rounded_ > 0) {
      song_.notes.push_back(
          {{file_, 0, 0, {}},
           fmt::format(
               "{} length{} did not fall on a whole tick and {} rounded so that each "
               "note starts on the tick nearest its written time; the first, at {}:{}, is {}",
               rounded_, rounded_ == 1 ? "" : "s", rounded_ == 1 ? "was" : "were",
               first_rounded_.line, first_rounded_.column, first_rounded_what_)});
    }
    if (song_.events.empty() && first_event_) {
      // A song shorter than half a tick still plays: one tick of its first event.
      first_event_->duration = units_per_tick;
      song_.events.push_back(*first_event_);
    }
    if (dropped_ > 0) {
      song_.notes.push_back(
          {{file_, 0, 0, {}},
           fmt::format("{} event{} began and ended within one tick and {} left out (the player "
                       "plays whole ticks); the first is at {}:{}",
                       dropped_, dropped_ == 1 ? "" : "s", dropped_ == 1 ? "was" : "were",
                       first_dropped_.line, first_dropped_.column)});
    }
    song_.written_seconds = carry_.written_ticks() * tick_seconds;
    return std::move(song_);
  }

 private:
  [[noreturn]] void fail(const Place& place, const std::string& message) const {
    throw AuthoringError(place, message);
  }
  Place here() const { return {file_, line_, column_, {}}; }

  void advance() {
    // Columns count characters: continuation bytes of UTF-8 do not start one.
    if (text_[at_] == '\n') {
      ++line_;
      column_ = 1;
    } else if ((static_cast<unsigned char>(text_[at_]) & 0xC0) != 0x80) {
      ++column_;
    }
    ++at_;
  }
  void skip_blank() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '\'') {
        while (at_ < text_.size() && text_[at_] != '\n') advance();
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';') {
        advance();
      } else {
        break;
      }
    }
  }
  char peek() {
    skip_blank();
    return at_ < text_.size()
               ? static_cast<char>(std::toupper(static_cast<unsigned char>(text_[at_])))
               : '\0';
  }
  std::optional<int> number() {
    if (!std::isdigit(static_cast<unsigned char>(peek()))) return std::nullopt;
    long value = 0;
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) {
      value = std::min(value * 10 + (text_[at_] - '0'), 1'000'000L);
      advance();
    }
    return static_cast<int>(value);
  }
  int number_in(const Place& command, std::string_view what, int min, int max) {
    const Place at = here();
    const std::optional<int> value = number();
    if (!value) fail(command, fmt::format("{} needs a number from {} to {}", what, min, max));
    if (*value < min || *value > max) {
      fail(at, fmt::format("{} {} is out of range; it must be {} to {}", what, *value, min, max));
    }
    return *value;
  }
  int dots() {
    int count = 0;
    while (peek() == '.') {
      if (++count > most_dots) fail(here(), fmt::format("more than {} dots", most_dots));
      advance();
    }
    return count;
  }

  void command() {
    const Place place = here();
    const char letter = peek();
    advance();
    switch (letter) {
      case 'T':
        tempo_ = number_in(place, "tempo T", first_tempo, last_tempo);
        return;
      case 'O':
        octave_ = number_in(place, "octave O", 0, top_octave);
        return;
      case '<':
        if (octave_ == 0) fail(place, "'<' goes below octave 0");
        --octave_;
        return;
      case '>':
        if (octave_ == top_octave) fail(place, fmt::format("'>' goes above octave {}", top_octave));
        ++octave_;
        return;
      case 'L':
        length_ = number_in(place, "length L", 1, 64);
        return;
      case 'M':
        articulation_command(place);
        return;
      case 'N': {
        const int n = number_in(place, "note N", 0, 12 * (top_octave + 1));
        const int d = dots();
        if (n == 0) {
          add(place, -1, 0, length_, d);
        } else {
          add(place, (n - 1) / 12, (n - 1) % 12 + 1, length_, d);
        }
        return;
      }
      case 'P':
      case 'R': {
        int length = length_;
        if (letter == 'P' || std::isdigit(static_cast<unsigned char>(peek()))) {
          length = number_in(place, letter == 'P' ? "pause P" : "rest R", 1, 64);
        }
        add(place, -1, 0, length, dots());
        return;
      }
      case 'X':
        fail(place, "substrings (X) are not supported; write the notes out");
      default:
        break;
    }
    static constexpr std::array<int, 7> semitone_of{9, 11, 0, 2, 4, 5, 7};  // A..G
    if (letter < 'A' || letter > 'G') {
      if (static_cast<unsigned char>(text_[at_ - 1]) >= 0x80) {
        fail(place, "a character that is not a music-macro command");
      }
      fail(place, fmt::format("'{}' is not a music-macro command", text_[at_ - 1]));
    }
    int semitone = semitone_of[static_cast<std::size_t>(letter - 'A')];
    const char sign = peek();
    if (sign == '#' || sign == '+') {
      ++semitone;
      advance();
    } else if (sign == '-') {
      --semitone;
      advance();
    }
    int octave = octave_;
    if (semitone < 0) {
      semitone += 12;
      --octave;
    } else if (semitone > 11) {
      semitone -= 12;
      ++octave;
    }
    if (octave < 0 || octave > top_octave) {
      fail(place, fmt::format("the note lies outside octaves 0 to {}", top_octave));
    }
    int length = length_;
    if (std::isdigit(static_cast<unsigned char>(peek()))) {
      length = number_in(place, "note length", 1, 64);
    }
    add(place, octave, semitone + 1, length, dots());
  }

  void articulation_command(const Place& place) {
    const char which = peek();
    if (which == 'N') {
      articulation_ = normal;
    } else if (which == 'L') {
      articulation_ = legato;
    } else if (which == 'S') {
      articulation_ = staccato;
    } else if (which != 'F' && which != 'B') {
      fail(place, "M must be followed by N, L, S, F or B");
    }
    advance();
  }

  // octave -1 is a rest.
  SongEvent event_of(int octave, int pitch) const {
    SongEvent event;
    if (octave >= 0) {
      event.octave = static_cast<std::uint8_t>(octave);
      event.pitch = static_cast<std::uint8_t>(pitch);
      event.articulation = articulation_;
    }
    return event;
  }

  void add(const Place& place, int octave, int pitch, int length, int dots) {
    const ExactUnits exact = exact_units(tempo_, length, dots);
    const std::uint64_t ticks = carry_.next(exact.ticks());
    if (ticks == 0) {
      // Within the tick the event before ends on: it cannot sound.
      if (dropped_++ == 0) first_dropped_ = place;
      if (song_.events.empty()) first_event_ = event_of(octave, pitch);
      return;
    }
    if (ticks > longest_duration / units_per_tick) {
      fail(place, fmt::format("this lasts {} ticks at tempo {}; an event lasts at most 255 ticks",
                              ticks, tempo_));
    }
    if (!exact.whole_ticks()) {
      if (rounded_++ == 0) {
        first_rounded_ = place;
        first_rounded_what_ = fmt::format("{:.2f} ticks, played as {}", exact.ticks(), ticks);
      }
    }
    SongEvent event = event_of(octave, pitch);
    event.duration = static_cast<std::uint16_t>(ticks * units_per_tick);
    // Past the events the image holds the rest are only counted, so that the error can say how
    // long the song is.
    if (song_.events.size() >= most_events) {
      if (events_past_++ == 0) first_past_ = place;
      return;
    }
    song_.events.push_back(event);
  }

  std::string_view text_;
  const std::string& file_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
  std::size_t column_ = 1;
  int tempo_ = start_tempo;
  int octave_ = start_octave;
  int length_ = start_length;
  std::uint8_t articulation_ = normal;
  SongImport song_;
  TickCarry carry_;
  std::size_t dropped_ = 0;
  Place first_dropped_;
  std::optional<SongEvent> first_event_;
  std::size_t rounded_ = 0;
  Place first_rounded_;
  std::size_t events_past_ = 0;  // events beyond the most the image holds
  Place first_past_;
  std::string first_rounded_what_;
};

struct NoteLength {
  int length;
  int dots;
};

// The plainest note length that the reader, carrying its rounding as `carry` holds it, turns
// into an event of `duration` at `tempo`: first the plain lengths (whole to 64th notes with up
// to two dots), then, unless `plain_only`, any length with up to three.
std::optional<NoteLength> length_for(int tempo, const TickCarry& carry, std::uint16_t duration,
                                     bool plain_only) {
  if (duration % units_per_tick != 0 || duration == 0) return std::nullopt;
  const std::uint64_t ticks = duration / units_per_tick;
  const auto fits = [&](int length, int dots) {
    TickCarry next = carry;
    return next.next(exact_units(tempo, length, dots).ticks()) == ticks;
  };
  for (int dots = 0; dots <= 2; ++dots) {
    for (int length = 1; length <= 64; length *= 2) {
      if (fits(length, dots)) return NoteLength{length, dots};
    }
  }
  if (plain_only) return std::nullopt;
  // The written end that gives `ticks` lies within half a tick of the played end.
  const double wanted = static_cast<double>(carry.played_ticks() + ticks) - carry.written_ticks();
  for (int dots = 0; dots <= 3; ++dots) {
    // A length L lasts whole / L, which ends on the wanted tick only for L within these bounds.
    const double whole = exact_units(tempo, 1, dots).ticks();
    const int low = std::max(1, static_cast<int>(whole / (wanted + 0.5)) - 1);
    const int high = wanted > 0.5 ? std::min(64, static_cast<int>(whole / (wanted - 0.5)) + 1) : 64;
    for (int length = low; length <= high; ++length) {
      if (fits(length, dots)) return NoteLength{length, dots};
    }
  }
  return std::nullopt;
}

}  // namespace

SongImport read_music_macro(std::string_view text, const std::string& file) {
  return Reader(text, file).read();
}

std::optional<std::string> write_music_macro(const std::vector<SongEvent>& events) {
  for (const SongEvent& e : events) {
    const bool rest = e.pitch == 0;
    if (e.pitch > 12) return std::nullopt;
    if (rest && (e.octave != 0 || e.articulation != 0)) return std::nullopt;
    if (!rest && (e.octave > top_octave || e.articulation > staccato)) return std::nullopt;
  }
  TickCarry carry;
  // The tempo that gives the event at `i` and the longest run of those after it, if any; of
  // equal runs, the one whose note lengths lie nearest a quarter note.
  const auto best_tempo = [&](std::size_t i, bool plain) {
    std::optional<int> best;
    std::size_t best_run = 0;
    int best_distance = 0;
    for (int t = first_tempo; t <= last_tempo; ++t) {
      std::size_t run = 0;
      int distance = 0;
      TickCarry ahead = carry;
      for (; i + run < events.size(); ++run) {
        const auto length = length_for(t, ahead, events[i + run].duration, plain);
        if (!length) break;
        ahead.next(exact_units(t, length->length, length->dots).ticks());
        distance +=
            std::abs(static_cast<int>(std::bit_width(static_cast<unsigned>(length->length))) - 3);
      }
      if (run > best_run || (run == best_run && run > 0 && distance < best_distance)) {
        best = t;
        best_run = run;
        best_distance = distance;
      }
    }
    return best;
  };
  std::string out = "' mode13 song, written by mode13 unpack\n";
  std::string line;
  const auto emit = [&](const std::string& word) {
    if (line.size() + word.size() > 72) {
      out += line + "\n";
      line.clear();
    }
    line += word;
  };
  int tempo = start_tempo;
  int octave = start_octave;
  std::uint8_t articulation = normal;
  static constexpr std::array<std::string_view, 12> names{"C",  "C#", "D",  "D#", "E",  "F",
                                                          "F#", "G",  "G#", "A",  "A#", "B"};
  for (std::size_t i = 0; i < events.size(); ++i) {
    const SongEvent& e = events[i];
    // Plain note lengths at this tempo, else at another; any length at this tempo, else at
    // another.
    std::optional<NoteLength> length = length_for(tempo, carry, e.duration, true);
    if (!length) {
      std::optional<int> other = best_tempo(i, true);
      if (!other) {
        length = length_for(tempo, carry, e.duration, false);
        if (!length) other = best_tempo(i, false);
      }
      if (other) {
        tempo = *other;
        emit(fmt::format("T{} ", tempo));
        length = length_for(tempo, carry, e.duration, false);
      }
      if (!length) return std::nullopt;
    }
    carry.next(exact_units(tempo, length->length, length->dots).ticks());
    std::string word;
    if (e.pitch == 0) {
      word = fmt::format("P{}", length->length);
    } else {
      if (e.articulation != articulation) {
        articulation = e.articulation;
        emit(articulation == legato ? "ML " : articulation == normal ? "MN " : "MS ");
      }
      if (e.octave != octave) {
        emit(e.octave == octave + 1   ? ">"
             : e.octave + 1 == octave ? "<"
                                      : fmt::format("O{} ", e.octave));
        octave = e.octave;
      }
      word = std::string(names[e.pitch - 1u]);
      if (length->length != start_length) word += fmt::format("{}", length->length);
    }
    word.append(static_cast<std::size_t>(length->dots), '.');
    emit(word + " ");
  }
  if (!line.empty()) out += line + "\n";
  // Only what reads back as the same events is written; text the reader refuses (an event
  // longer than it lets one be, say) is no text either.
  try {
    if (read_music_macro(out, "").events != events) return std::nullopt;
  } catch (const AuthoringError&) {
    return std::nullopt;
  }
  return out;
}

}  // namespace authoring
