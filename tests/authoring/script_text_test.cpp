// Script files: UTF-8 to code page 437 bytes (through glibc's IBM437), line ends, errors, and
// the text unpack writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "authoring/authoring_error.h"
#include "authoring/code_page_437.h"
#include "authoring/script_text.h"

namespace {

using authoring::LineEnds;

std::string convert(const std::string& text, LineEnds line_ends = LineEnds::space,
                    std::size_t capacity = 7000) {
  const authoring::CodePage437 code_page;
  const authoring::Bytes bytes =
      authoring::script_from_utf8(text, "s.txt", line_ends, capacity, code_page);
  return std::string(bytes.begin(), bytes.end());
}

std::string error_of(const std::string& text, std::size_t capacity = 7000) {
  try {
    convert(text, LineEnds::space, capacity);
  } catch (const authoring::AuthoringError& e) {
    return e.what();
  }
  return "";
}

TEST(ScriptText, LineEnds) {
  struct Case {
    const char* text;
    LineEnds line_ends;
    const char* bytes;
  };
  const Case cases[] = {
      {"a\nb", LineEnds::drop, "ab"},
      {"a\nb", LineEnds::space, "a b"},
      {"a\nb", LineEnds::keep, "a\nb"},
      {"a\r\nb", LineEnds::space, "a b"},
      {"a\r\nb", LineEnds::drop, "ab"},
      {"a\r\nb", LineEnds::keep, "a\r\nb"},
      {"a\rb", LineEnds::space, "a b"},
      {"a\n", LineEnds::space, "a"},  // the file's last line end is no text
      {"a\n", LineEnds::drop, "a"},
      {"a\n", LineEnds::keep, "a\n"},
      {"a\n\n", LineEnds::space, "a "},
      {"a\r\n\r\nb", LineEnds::space, "a  b"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.text, c.line_ends), c.bytes) << c.text;
}

TEST(ScriptText, CharactersBecomeTheirCodePage437Bytes) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"[Tc,5]Hi!", "[Tc,5]Hi!"},
      {"\xef\xbb\xbfHi", "Hi"},                                  // a byte-order mark is skipped
      {"\xc3\xa9\xc3\x87\xc3\xbf", "\x82\x80\x98"},              // é Ç ÿ
      {"\xe2\x96\x91\xe2\x95\x94\xe2\x96\x88", "\xb0\xc9\xdb"},  // ░ ╔ █
      {"\xcf\x80\xc2\xb2\xc2\xa0", "\xe3\xfd\xff"},              // π ² and the no-break space
      {"\xe2\x98\xba\xe2\x99\xa5\xe2\x8c\x82\xe2\x96\xbc", "\x01\x03\x7f\x1f"},  // ☺ ♥ ⌂ ▼
      {std::string("a\tb\0c", 5), std::string("a\tb\0c", 5)},  // controls are their bytes
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.text), c.bytes) << c.text;
  // The PC's glyphs for 01h..1Fh, in order.
  std::string controls;
  for (int b = 1; b < 32; ++b) controls.push_back(static_cast<char>(b));
  EXPECT_EQ(convert("\u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640"
                    "\u266A\u266B\u263C\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191"
                    "\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC"),
            controls);
}

TEST(ScriptText, ErrorsNameTheLineAndColumn) {
  EXPECT_EQ(error_of("one\ntwo \xe2\x82\xac"),
            "s.txt:2:5: '\xe2\x82\xac' (U+20AC) has no code page 437 character");
  EXPECT_EQ(error_of("\xc3\xa9t\xc3\xa9 \xe2\x80\x94"),
            "s.txt:1:5: '\xe2\x80\x94' (U+2014) has no code page 437 character");
  EXPECT_EQ(error_of("ok\n  \xff"), "s.txt:2:3: byte FFh is not valid UTF-8");
  EXPECT_EQ(error_of("\xe2\x82"), "s.txt:1:1: byte E2h is not valid UTF-8");
  EXPECT_EQ(error_of("\xc0\xaf"), "s.txt:1:1: byte C0h is not valid UTF-8");  // overlong '/'
  EXPECT_EQ(error_of("abc\ndefg", 6),
            "s.txt:2:3: the script text holds at most 6 bytes; the text is longer from here on");
  EXPECT_EQ(error_of("abc\ndef\n", 7), "");  // the last line end is no byte
}

TEST(ScriptText, UnpackWritesEveryByteAsItsCharacter) {
  const authoring::CodePage437 code_page;
  const authoring::Bytes some{0x01, 'A', 0x82, 0xDB, 0x0A, 0x7F, 0xFF, 0x00, 'z'};
  EXPECT_EQ(authoring::script_to_utf8(some, code_page),
            std::string("\xe2\x98\xba"
                        "A\xc3\xa9\xe2\x96\x88\xe2\x97\x99\xe2\x8c\x82\xc2\xa0",
                        17) +
                std::string("\0z\n", 3));
  // Long text is broken into lines at single spaces, which give the spaces back.
  std::string words;
  for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + (i % 7 == 0 ? "  " : " ");
  const std::string written =
      authoring::script_to_utf8(authoring::Bytes(words.begin(), words.end()), code_page);
  EXPECT_GT(std::count(written.begin(), written.end(), '\n'), 3);
  std::size_t start = 0;
  for (std::size_t end; (end = written.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 80u) << written.substr(start, end - start);
  }
  EXPECT_EQ(convert(written), words);
  // Every byte comes back.
  authoring::Bytes all(256);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(convert(authoring::script_to_utf8(all, code_page)),
            std::string(all.begin(), all.end()));
}

}  // namespace
