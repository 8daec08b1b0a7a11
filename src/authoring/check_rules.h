#pragma once
// mode13 check: every limit an image breaks, read as the player reads it — the settings and
// start values, the song, the fonts, and the script walked as the player walks it (commands,
// their parameters and the state they leave), with every malformed command. Each problem says
// where it is, what rule it breaks and what the player does instead.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace authoring {

struct Problem {
  bool in_script = false;
  std::string field;       // a field problem: the field, e.g. "picture_transition"
  std::size_t offset = 0;  // a field: its offset in the image; the script: the offset in it
  std::size_t line = 0;    // the script: line and column of the offset (lines end at LF)
  std::size_t column = 0;
  std::string text;     // the script: the command or text at fault
  std::string what;     // what is wrong: "the font number is 9"
  std::string rule;     // the rule: "T f takes a font number 0..7"
  std::string instead;  // what the player does: "the player sets up font 0"

  // One line: "script line 3, column 14: [Tf,9]: the font number is 9; T f takes ... (the
  // player ...)"; the caller puts the image's name in front.
  std::string message() const;
};

// The problems of an image of exactly the image's size, in the order of the image's layout and
// then of the script.
std::vector<Problem> check_image(std::span<const std::uint8_t> image);

}  // namespace authoring
