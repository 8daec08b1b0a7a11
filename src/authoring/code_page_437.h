#pragma once
// Code page 437, the PC's character set, as glibc's IBM437 converter (iconv) maps it to
// Unicode; and the symbols the PC's fonts draw for the control bytes (01h is ☺, 7Fh is ⌂),
// which scripts may use for those bytes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace authoring {

class CodePage437 {
 public:
  // Asks iconv for the whole table; throws std::runtime_error when glibc lacks IBM437.
  CodePage437();

  // The character of a byte as iconv converts it (control bytes are the controls).
  char32_t character(std::uint8_t byte) const { return characters_[byte]; }
  // The symbol the fonts draw for a control byte (01h..1Fh, 7Fh); 0 for every other byte.
  static char32_t control_symbol(std::uint8_t byte);
  // The byte of a character: iconv's mapping, or a control symbol. Nothing when code page 437
  // has no such character.
  std::optional<std::uint8_t> byte(char32_t character) const;

 private:
  std::array<char32_t, 256> characters_{};
  std::unordered_map<char32_t, std::uint8_t> bytes_;
};

// UTF-8 text, one character at a time, with its line and column (both from 1; a column counts
// characters). Invalid UTF-8 is reported through `valid`.
struct Utf8Char {
  char32_t character = 0;
  std::size_t line = 1;
  std::size_t column = 1;
  std::size_t length = 1;  // bytes in the file
  bool valid = true;
};

class Utf8Reader {
 public:
  explicit Utf8Reader(std::string_view text) : text_(text) {}
  // The next character, or nothing at the end of the text.
  std::optional<Utf8Char> next();

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
  std::size_t column_ = 1;
};

void append_utf8(std::string& out, char32_t character);

// "U+20AC".
std::string code_point_name(char32_t character);

}  // namespace authoring
