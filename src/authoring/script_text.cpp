#include "authoring/script_text.h"

#include <fmt/format.h>

#include "authoring/authoring_error.h"

namespace authoring {
namespace {

constexpr std::size_t line_length_goal = 76;

}  // namespace

std::optional<LineEnds> line_ends_named(std::string_view name) {
  if (name == "drop") return LineEnds::drop;
  if (name == "space") return LineEnds::space;
  if (name == "keep") return LineEnds::keep;
  return std::nullopt;
}

Bytes script_from_utf8(std::string_view text, const std::string& file, LineEnds line_ends,
                       std::size_t capacity, const CodePage437& code_page,
                       std::vector<SourcePlace>* sources) {
  Bytes script;
  Utf8Reader reader(text);
  std::optional<Utf8Char> c = reader.next();
  if (c && c->valid && c->character == 0xFEFF) c = reader.next();
  const auto put = [&](std::uint8_t byte, const Utf8Char& at) {
    if (script.size() >= capacity) {
      throw AuthoringError({file, at.line, at.column, {}},
                           fmt::format("the script text holds at most {} bytes; the text is "
                                       "longer from here on",
                                       capacity));
    }
    script.push_back(byte);
    if (sources != nullptr) sources->push_back({at.line, at.column});
  };
  while (c) {
    const Utf8Char here = *c;
    c = reader.next();
    if (!here.valid) {
      throw AuthoringError({file, here.line, here.column, {}},
                           fmt::format("byte {:02X}h is not valid UTF-8",
                                       static_cast<std::uint32_t>(here.character)));
    }
    const bool cr = here.character == U'\r';
    if (line_ends != LineEnds::keep && (cr || here.character == U'\n')) {
      if (cr && c && c->valid && c->character == U'\n') c = reader.next();  // CR LF is one end
      if (line_ends == LineEnds::space && c) put(' ', here);
      continue;
    }
    const std::optional<std::uint8_t> byte = code_page.byte(here.character);
    if (!byte) {
      std::string shown;
      append_utf8(shown, here.character);
      throw AuthoringError({file, here.line, here.column, {}},
                           fmt::format("'{}' ({}) has no code page 437 character", shown,
                                       code_point_name(here.character)));
    }
    put(*byte, here);
  }
  return script;
}

std::string script_to_utf8(std::span<const std::uint8_t> script, const CodePage437& code_page) {
  std::string out;
  std::size_t line_chars = 0;                // characters since the line began
  std::size_t break_at = std::string::npos;  // a single space on this line, in `out`
  std::size_t chars_after_break = 0;
  for (std::size_t i = 0; i < script.size(); ++i) {
    const std::uint8_t b = script[i];
    const bool single_space =
        b == ' ' && i > 0 && i + 1 < script.size() && script[i - 1] != ' ' && script[i + 1] != ' ';
    if (single_space) {
      break_at = out.size();
      chars_after_break = 0;
    }
    const char32_t symbol = CodePage437::control_symbol(b);
    append_utf8(out, symbol != 0 ? symbol : code_page.character(b));
    ++line_chars;
    if (!single_space) ++chars_after_break;
    if (line_chars > line_length_goal && break_at != std::string::npos) {
      out[break_at] = '\n';
      line_chars = chars_after_break;
      break_at = std::string::npos;
    }
  }
  out.push_back('\n');
  return out;
}

}  // namespace authoring
