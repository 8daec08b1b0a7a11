#include "formats/trace_writer.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <iterator>
#include <string>

namespace formats {
namespace {

// Bytes a JSON string holds as they are: printable ASCII but the quote and the backslash.
bool plain(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\';
}

void append_string(std::string& line, std::string_view text) {
  // Written through a pointer into room for the longest form (every byte as \u00XX), then cut
  // to what it took: a command's text may be long and full of bytes to escape.
  const std::size_t at = line.size();
  line.resize(at + 2 + 6 * text.size());
  char* out = line.data() + at;
  *out++ = '"';
  for (const char c : text) {
    if (plain(c)) {
      *out++ = c;
      continue;
    }
    *out++ = '\\';
    if (c == '"' || c == '\\') {
      *out++ = c;
    } else if (c == '\n') {
      *out++ = 'n';
    } else {
      static constexpr char hex[] = "0123456789abcdef";
      const auto byte = static_cast<unsigned char>(c);
      *out++ = 'u';
      *out++ = '0';
      *out++ = '0';
      *out++ = hex[byte >> 4];
      *out++ = hex[byte & 0x0F];
    }
  }
  *out++ = '"';
  line.resize(static_cast<std::size_t>(out - line.data()));
}

template <typename Integer>
void append_integer(std::string& line, Integer value) {
  char digits[24];
  const std::to_chars_result done = std::to_chars(digits, digits + sizeof digits, value);
  line.append(digits, done.ptr);
}

}  // namespace

void TraceWriter::write(std::uint64_t time, const hw::TraceEvent& event) {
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

}  // namespace formats
