#include "media/trace_writer.h"

#include <fmt/format.h>

#include <cmath>
#include <string>

namespace media {
namespace {

void append_string(std::string& line, std::string_view text) {
  line += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        line += "\\\"";
        break;
      case '\\':
        line += "\\\\";
        break;
      case '\n':
        line += "\\n";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
          line += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
        } else {
          line += c;
        }
    }
  }
  line += '"';
}

}  // namespace

void TraceWriter::write(pc::Nanoseconds time, const hw::TraceEvent& event) {
  std::string line = fmt::format("{{\"t\": {}, \"ev\": ", time / 1000);
  append_string(line, event.name);
  for (const auto& field : event.items()) {
    line += ", ";
    append_string(line, field.key);
    line += ": ";
    if (const auto* number = std::get_if<std::int64_t>(&field.value)) {
      line += fmt::format("{}", *number);
    } else if (const auto* flag = std::get_if<bool>(&field.value)) {
      line += *flag ? "true" : "false";
    } else if (const auto* real = std::get_if<double>(&field.value)) {
      // The shortest text that reads back as the same number; JSON has no infinities.
      line += std::isfinite(*real) ? fmt::format("{}", *real) : "null";
    } else {
      append_string(line, std::get<std::string_view>(field.value));
    }
  }
  line += "}\n";
  out_ << line;
}

}  // namespace media
