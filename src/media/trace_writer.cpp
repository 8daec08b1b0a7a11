#include "media/trace_writer.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <iterator>
#include <string>

namespace media {
namespace {

// Bytes a JSON string holds as they are: printable ASCII but the quote and the backslash.
bool plain(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\';
}

void append_string(std::string& line, std::string_view text) {
  line += '"';
  for (std::size_t i = 0; i < text.size();) {
    // A run of plain bytes at once: most strings are all plain.
    std::size_t end = i;
    while (end < text.size() && plain(text[end])) ++end;
    line.append(text.substr(i, end - i));
    if (end == text.size()) break;
    const char c = text[end];
    if (c == '"' || c == '\\') {
      line += '\\';
      line += c;
    } else if (c == '\n') {
      line += "\\n";
    } else {
      static constexpr char hex[] = "0123456789abcdef";
      const auto byte = static_cast<unsigned char>(c);
      line += "\\u00";
      line += hex[byte >> 4];
      line += hex[byte & 0x0F];
    }
    i = end + 1;
  }
  line += '"';
}

template <typename Integer>
void append_integer(std::string& line, Integer value) {
  char digits[24];
  const std::to_chars_result done = std::to_chars(digits, digits + sizeof digits, value);
  line.append(digits, done.ptr);
}

}  // namespace

void TraceWriter::write(pc::Nanoseconds time, const hw::TraceEvent& event) {
  // Every event of a run comes here, so the line is put together by hand in one buffer that
  // keeps its storage; only a real number goes through fmt, for its shortest exact text.
  std::string& line = line_;
  line.assign("{\"t\": ");
  append_integer(line, time / 1000);
  line += ", \"ev\": ";
  append_string(line, event.name);
  for (const auto& field : event.items()) {
    line += ", ";
    append_string(line, field.key);
    line += ": ";
    if (const auto* number = std::get_if<std::int64_t>(&field.value)) {
      append_integer(line, *number);
    } else if (const auto* flag = std::get_if<bool>(&field.value)) {
      line += *flag ? "true" : "false";
    } else if (const auto* real = std::get_if<double>(&field.value)) {
      // The shortest text that reads back as the same number; JSON has no infinities.
      if (std::isfinite(*real)) {
        fmt::format_to(std::back_inserter(line), "{}", *real);
      } else {
        line += "null";
      }
    } else {
      append_string(line, std::get<std::string_view>(field.value));
    }
  }
  line += "}\n";
  out_.write(line.data(), static_cast<std::streamsize>(line.size()));
}

}  // namespace media
