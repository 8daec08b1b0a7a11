#include "authoring/song_events.h"

#include <fmt/format.h>

#include <array>
#include <charconv>

namespace authoring {

SongImport read_song_events(std::string_view text, const std::string& file) {
  struct FieldRule {
    std::string_view name;
    std::uint32_t max;
  };
  static constexpr std::array<FieldRule, 4> fields{
      {{"octave", 255}, {"pitch", 15}, {"articulation", 15}, {"duration", 65535}}};
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == ','; };
  SongImport song;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  std::size_t line_number = 0;
  for (const char* line = begin; line <= end;) {
    const char* line_end = line;
    while (line_end < end && *line_end != '\n') ++line_end;
    ++line_number;
    const char* content_end = line;
    while (content_end < line_end && *content_end != '#') ++content_end;
    const auto place = [&](const char* at) {
      return Place{file, line_number, static_cast<std::size_t>(at - line) + 1, {}};
    };
    std::array<std::uint32_t, 4> values{};
    std::size_t count = 0;
    const char* at = line;
    while (true) {
      while (at < content_end && blank(*at)) ++at;
      if (at >= content_end) break;
      const char* word_end = at;
      while (word_end < content_end && !blank(*word_end)) ++word_end;
      const std::string_view word(at, static_cast<std::size_t>(word_end - at));
      if (count == fields.size()) {
        throw AuthoringError(place(at), fmt::format("'{}': an event has four numbers (octave, "
                                                    "pitch, articulation, duration)",
                                                    word));
      }
      std::uint32_t value = 0;
      const auto [ptr, error] = std::from_chars(at, word_end, value);
      if (error != std::errc() || ptr != word_end) {
        throw AuthoringError(
            place(at), fmt::format("'{}' is not a number for the {}", word, fields[count].name));
      }
      if (value > fields[count].max) {
        throw AuthoringError(place(at), fmt::format("{} {} is out of range; it must be 0 to {}",
                                                    fields[count].name, value, fields[count].max));
      }
      values[count++] = value;
      at = word_end;
    }
    if (count > 0 && count < fields.size()) {
      throw AuthoringError(place(content_end),
                           fmt::format("the event has {} of its four numbers (octave, pitch, "
                                       "articulation, duration)",
                                       count));
    }
    if (count > 0) {
      song.events.push_back(
          {static_cast<std::uint8_t>(values[0]), static_cast<std::uint8_t>(values[1]),
           static_cast<std::uint8_t>(values[2]), static_cast<std::uint16_t>(values[3])});
    }
    line = line_end + 1;
  }
  return song;
}

std::string write_song_events(const std::vector<SongEvent>& events) {
  std::string out =
      "# mode13 song: one event a line: octave pitch articulation duration\n"
      "# pitch 1..12 is C..B of the octave (octave 3 holds middle C), 0 a rest; the tone sounds\n"
      "# for 10 - articulation tenths of the event; duration in 48ths of a BIOS tick (54.9 ms)\n";
  for (const SongEvent& e : events) {
    out += fmt::format("{} {} {} {}  # {}\n", e.octave, e.pitch, e.articulation, e.duration,
                       event_name(e));
  }
  return out;
}

}  // namespace authoring
