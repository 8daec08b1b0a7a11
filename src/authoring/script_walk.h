#pragma once
// The script read as the player reads it, without running it: the same byte-at-a-time walk
// through the script text, the same commands, parameters and malformed text, with every byte
// of the walk's place kept, so that check can tell where each command and each fault stands and
// what the player shows there. Nothing is carried out.
//
// Past the 7,000 bytes of the script text the walk reads what the player reads there: "[END]"
// over and over. A parameter keeps its first five characters, as ParameterBuffer does.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/intro_image.h"
#include "scroller/scroller.h"

namespace authoring {

inline constexpr std::uint16_t walk_end_marker = scroller::end_marker;

struct WalkParameter {
  std::uint16_t first = 0;  // offset of its first character
  std::string text;         // its characters before the terminator (all of them)
  std::uint8_t terminator = 0;
  std::uint16_t value = 0;  // what the player takes (leading digits of the first five)
};

struct WalkCommand {
  std::uint16_t start = 0;      // offset of the '['
  std::uint16_t last = 0;       // offset of the last byte read
  std::uint8_t family = 0;      // 'C', 'M', 'P', 'T' or 'S'
  std::uint8_t sub_letter = 0;  // for M the separator
  bool carried_out = false;     // false: the sub-letter is not in its family's list
  std::uint8_t separator = 0;
  std::vector<WalkParameter> parameters;
  std::uint8_t closing = 0;  // the byte of the final read, normally ']'
  std::uint16_t closing_at = 0;
  bool ran_past_end = false;  // read bytes past the script text

  // The command's text as the player's trace gives it: its bytes from '[' to the last one read,
  // cut at the end of the script text.
  std::string text(std::span<const std::uint8_t> script) const;
};

// Text that the reader does not take as a command although it begins with '['.
struct WalkOddity {
  enum Kind { unknown_letter, unknown_sub_letter, partial_end } kind;
  std::uint16_t start = 0;     // offset of the '['
  std::uint16_t shown_at = 0;  // offset of the byte shown instead, or of the next byte read
};

// One call of the reader: the commands it carries out, the odd text it meets, and the character
// it gives back (or walk_end_marker).
struct WalkStep {
  std::vector<WalkCommand> commands;
  std::vector<WalkOddity> oddities;
  std::uint16_t shown = 0;
  std::uint16_t shown_at = 0;  // offset of that byte (the last byte read)
};

class ScriptWalk {
 public:
  explicit ScriptWalk(const image::IntroImage& image);

  // One character's worth of reading from `script_pos` (the offset of the last byte read;
  // 0xFFFF before the first), which it moves on as the player does.
  WalkStep step(std::uint16_t& script_pos) const;

  std::span<const std::uint8_t> script() const { return script_; }

 private:
  std::uint8_t read(std::uint16_t& pos) const;
  WalkParameter parameter(std::uint16_t& pos) const;

  std::array<std::uint8_t, image::script_text_size> script_{};
  std::array<std::uint8_t, image::colour_pattern_count> gradient_lengths_{};
};

// A script byte as the fonts draw it, in UTF-8: the character code page 437 has for it, the
// symbol for a control byte (01h is ☺); nothing for 00h, which has none.
std::string script_character(std::uint8_t byte);

// Script bytes as text for a message: printable ASCII as it is, every other byte as its
// character with its code, "▓ (0xB2)", "☺ (0x01)", 00h, which has none, blank: "  (0x00)".
std::string printable(std::string_view bytes);

// The same, cut after the last byte whose form ends within `most` characters shown, with "…"
// in place of the rest.
std::string quote(std::string_view bytes, std::size_t most);

// Line and column (from 1) of a script offset, lines ending at each LF byte.
struct ScriptPlace {
  std::size_t line = 1;
  std::size_t column = 1;
};
ScriptPlace script_place(std::span<const std::uint8_t> script, std::size_t offset);

}  // namespace authoring
