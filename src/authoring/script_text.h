#pragma once
// Script files: UTF-8 text turned into the code page 437 bytes of the script text, and back.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/code_page_437.h"
#include "authoring/sources.h"

namespace authoring {

// What a line end of the file (LF, CR LF or a lone CR) becomes in the script text: nothing,
// one space, or the bytes themselves. A line end that ends the file is dropped unless kept.
enum class LineEnds { drop, space, keep };
std::optional<LineEnds> line_ends_named(std::string_view name);

// The script bytes of a UTF-8 file. A character that code page 437 lacks, invalid UTF-8 or a
// character past `capacity` bytes is an AuthoringError at its line and column in `file`.
// A byte-order mark at the start is skipped.
// `sources`, when given, gets the line and column in the file of each byte of the script (a line
// end turned into a space: the place of that line end).
struct SourcePlace {
  std::size_t line = 0;
  std::size_t column = 0;
};
Bytes script_from_utf8(std::string_view text, const std::string& file, LineEnds line_ends,
                       std::size_t capacity, const CodePage437& code_page,
                       std::vector<SourcePlace>* sources = nullptr);

// The file that gives `script` back with LineEnds::space: every byte as its character (the
// control bytes as the symbols the fonts draw, NUL as U+0000), lines broken at single spaces
// to keep them short, and a final line end.
std::string script_to_utf8(std::span<const std::uint8_t> script, const CodePage437& code_page);

}  // namespace authoring
