#include "authoring/script_walk.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "authoring/code_page_437.h"
#include "scroller/scroller.h"

namespace authoring {
namespace {

// The player's own letter lists, family by family in the order of scroller::command_letters
// (M has no sub-letters).
constexpr std::array<std::string_view, 5> sub_letters{
    scroller::cycle_letters, "", scroller::palette_letters, scroller::text_letters,
    scroller::screen_letters};

// Parameters of each sub-command, in the order of its family's list; T g reads more.
constexpr std::array<std::string_view, 5> parameter_counts{"\5\2\2\2\2", "", "\4\2",
                                                           "\1\1\1\1\2\1\1\1\1\1\1\10\1", "\1\1"};
static_assert(scroller::command_letters == "CMPTS");
static_assert([] {
  for (std::size_t f = 0; f < sub_letters.size(); ++f) {
    if (parameter_counts[f].size() != sub_letters[f].size()) return false;
  }
  return true;
}());

}  // namespace

std::string WalkCommand::text(std::span<const std::uint8_t> script) const {
  const auto bytes = scroller::command_text(script, start, last);
  return std::string(bytes.begin(), bytes.end());
}

ScriptWalk::ScriptWalk(const image::IntroImage& image) {
  std::ranges::copy(image.script_text(), script_.begin());
  for (std::size_t p = 0; p < gradient_lengths_.size(); ++p) {
    gradient_lengths_[p] = image.gradient_lengths()[p];
  }
}

std::uint8_t ScriptWalk::read(std::uint16_t& pos) const {
  pos = static_cast<std::uint16_t>(pos + 1);
  return scroller::script_byte(script_, pos);
}

WalkParameter ScriptWalk::parameter(std::uint16_t& pos) const {
  WalkParameter p;
  std::array<std::uint8_t, image::parameter_buffer_size> buffer{};
  std::size_t stored = 0;
  // The first character belongs to the parameter whatever it is.
  std::uint8_t c = read(pos);
  p.first = pos;
  buffer[stored++] = c;
  p.text.push_back(static_cast<char>(c));
  while (true) {
    c = read(pos);
    if (stored < buffer.size()) buffer[stored++] = c;
    if (c == ',' || c == ']') break;
    p.text.push_back(static_cast<char>(c));
  }
  p.terminator = c;
  if (c == ']') pos = static_cast<std::uint16_t>(pos - 1);  // read again by the handler
  p.value = scroller::decimal_value(std::span(buffer).first(stored));
  return p;
}

WalkStep ScriptWalk::step(std::uint16_t& pos) const {
  WalkStep step;
  std::uint8_t c = read(pos);
  const auto shown = [&](std::uint16_t value) {
    step.shown = value;
    step.shown_at = pos;
    return step;
  };
  for (;;) {
    if (c != '[') return shown(c);
    const std::uint16_t start = pos;
    c = read(pos);
    if (c == '[') return shown('[');
    if (c == 'E') {
      for (const char expected : {'N', 'D', ']'}) {
        c = read(pos);
        if (c != static_cast<std::uint8_t>(expected)) {
          step.oddities.push_back({WalkOddity::partial_end, start, pos});
          return shown(c);
        }
      }
      return shown(walk_end_marker);
    }
    const int family = scroller::find_letter(c, scroller::command_letters);
    if (family < 0) {
      step.oddities.push_back({WalkOddity::unknown_letter, start, pos});
      return shown(c);
    }
    WalkCommand command;
    command.start = start;
    command.family = c;
    command.sub_letter = read(pos);
    const auto f = static_cast<std::size_t>(family);
    std::size_t count = 0;
    if (command.family == 'M') {
      command.carried_out = true;
      command.separator = command.sub_letter;
      count = 1;
    } else {
      const int k = scroller::find_letter(command.sub_letter, sub_letters[f]);
      if (k < 0) {
        // Nothing more is read: the text goes on after the sub-letter.
        step.oddities.push_back(
            {WalkOddity::unknown_sub_letter, start, static_cast<std::uint16_t>(pos + 1)});
        c = read(pos);
        continue;
      }
      command.carried_out = true;
      command.separator = read(pos);
      count = static_cast<std::uint8_t>(parameter_counts[f][static_cast<std::size_t>(k)]);
    }
    const bool pattern =
        command.family == 'T' && (command.sub_letter == 'g' || command.sub_letter == 'i');
    for (std::size_t i = 0; i < count; ++i) {
      command.parameters.push_back(parameter(pos));
      if (!pattern || i != 0) continue;
      const std::uint16_t p = command.parameters[0].value;
      if (p >= gradient_lengths_.size()) {
        // A pattern the player has not: the parameters up to the one that ends with ']' are
        // read and dropped.
        while (command.parameters.back().terminator != ']') {
          command.parameters.push_back(parameter(pos));
        }
        break;
      }
      // T g reads one colour for each value of the pattern.
      if (command.sub_letter == 'g') count += gradient_lengths_[p];
    }
    command.closing = read(pos);
    command.closing_at = pos;
    command.last = pos;
    command.ran_past_end = pos >= script_.size() || pos < start;
    step.commands.push_back(std::move(command));
    c = read(pos);
  }
}

std::string script_character(std::uint8_t byte) {
  // One table for the whole process: it is asked of iconv once.
  static const CodePage437 code_page;
  const char32_t symbol = CodePage437::control_symbol(byte);
  const char32_t character = symbol != 0 ? symbol : code_page.character(byte);
  std::string out;
  if (character != 0) append_utf8(out, character);
  return out;
}

namespace {

// One byte's form in a message, and the characters it shows.
std::string byte_form(std::uint8_t byte) {
  if (byte >= 0x20 && byte < 0x7F) return std::string(1, static_cast<char>(byte));
  // 00h draws blank, as the space does.
  const std::string character = byte == 0 ? std::string(" ") : script_character(byte);
  return fmt::format("{} (0x{:02X})", character, byte);
}

std::size_t shown_characters(std::string_view utf8) {
  // Every byte but a UTF-8 continuation byte begins a character.
  return static_cast<std::size_t>(std::ranges::count_if(
      utf8, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::string printable(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) out += byte_form(static_cast<std::uint8_t>(c));
  return out;
}

std::string quote(std::string_view bytes, std::size_t most) {
  std::string out;
  std::size_t shown = 0;
  for (const char c : bytes) {
    const std::string form = byte_form(static_cast<std::uint8_t>(c));
    shown += shown_characters(form);
    if (shown > most) return out + "\u2026";
    out += form;
  }
  return out;
}

ScriptPlace script_place(std::span<const std::uint8_t> script, std::size_t offset) {
  ScriptPlace place;
  const std::size_t end = std::min(offset, script.size());
  for (std::size_t i = 0; i < end; ++i) {
    if (script[i] == '\n') {
      ++place.line;
      place.column = 1;
    } else {
      ++place.column;
    }
  }
  if (offset > script.size()) place.column += offset - script.size();
  return place;
}

}  // namespace authoring
