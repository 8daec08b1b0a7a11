// The script reader and the command syntax, seen as the characters the scroller takes and the
// commands it carries out (the trace's char and command events).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scroller/scroller.h"
#include "scroller_rig.h"

namespace {

using scroller_test::ScrollerRig;
using Events = std::vector<std::string>;

struct ScriptCase {
  std::string script;
  std::size_t chars;  // characters to take
  Events expected;
};

void PrintTo(const ScriptCase& c, std::ostream* out) {
  *out << '\'' << c.script << '\'';
}

class ScriptText : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptText, ShowsItsCharactersAndCarriesOutItsCommands) {
  const ScriptCase& c = GetParam();
  ScrollerRig rig;
  rig.script(c.script);
  EXPECT_EQ(rig.take(c.chars), c.expected) << c.script;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptText,
    ::testing::Values(
        ScriptCase{"A[[B[END]", 5, {"char A", "char [", "char B", "char  ", "char A"}},
        ScriptCase{"[Tf,1]X[END]", 1, {"command [Tf,1]", "char X"}},
        ScriptCase{"[Tc,5][Tf,2]X[END]", 1, {"command [Tc,5]", "command [Tf,2]", "char X"}},
        // A lower-case family letter: the '[' is dropped, the rest is text.
        ScriptCase{"[tf,1][END]", 5, {"char t", "char f", "char ,", "char 1", "char ]"}},
        // An unknown sub-letter: '[', 'T' and 'z' are dropped.
        ScriptCase{"[Tz,1]X[END]", 4, {"char ,", "char 1", "char ]", "char X"}},
        ScriptCase{"[X[END]", 1, {"char X"}},
        // Partial end markers drop what they matched and show the first mismatch, even '['.
        ScriptCase{"[ENX[END]", 1, {"char X"}}, ScriptCase{"[EX[END]", 1, {"char X"}},
        ScriptCase{"[ENDX[END]", 1, {"char X"}},
        ScriptCase{
            "[EN[Tc,5][END]", 6, {"char [", "char T", "char c", "char ,", "char 5", "char ]"}},
        ScriptCase{"[Tf, 1]Y[END]", 1, {"command [Tf, 1]", "char Y"}},
        ScriptCase{"[Tc,12ab]Z[END]", 1, {"command [Tc,12ab]", "char Z"}},
        // Too many parameters: the last one ends with ',', the final read takes the 9.
        ScriptCase{"[Tc,7,9]Y[END]", 2, {"command [Tc,7,9", "char ]", "char Y"}},
        // Too few: the missing parameter begins with the ']' and swallows text up to a ','.
        ScriptCase{"[Cs,1]AB,XY[END]", 1, {"command [Cs,1]AB,X", "char Y"}},
        ScriptCase{"[Cs,1,2,3]Z[END]", 2, {"command [Cs,1,2,3", "char ]", "char Z"}},
        // The first character of a parameter is kept whatever it is.
        ScriptCase{"[Tc,]5]Q[END]", 1, {"command [Tc,]5]", "char Q"}},
        ScriptCase{"[Tc,123456]Q[END]", 1, {"command [Tc,123456]", "char Q"}},
        ScriptCase{"[M,258]M[END]", 1, {"command [M,258]", "char M"}},
        // A command right before "[END]" runs, and the end marker comes in the same call.
        ScriptCase{"A[Tc,9][END]B", 3, {"char A", "command [Tc,9]", "char  ", "char A"}},
        ScriptCase{"[[[Tc,1]x[END]", 2, {"char [", "command [Tc,1]", "char x"}},
        ScriptCase{"[END]", 3, {"char  ", "char  ", "char  "}}));

TEST(ScriptReader, AnEndMarkerStartsTheTextOverWithNothingReset) {
  ScrollerRig rig;
  rig.script("[END]");
  for (int i = 0; i < 3; ++i) {
    rig.take(1);
    EXPECT_EQ(rig.image.script_pos(), 0xFFFF);
  }
  rig.script("a[Tc,9]b[END]");
  rig.take(3);
  std::ranges::fill(rig.image.colour_map(), std::uint8_t{1});
  EXPECT_EQ(rig.take(2), (Events{"char a", "command [Tc,9]", "char b"}));
  EXPECT_EQ(rig.image.colour_map()[0], 9);  // the command ran again on the second pass
}

TEST(ScriptReader, CommandsTakeEffectBeforeTheCharacterThatFollows) {
  ScrollerRig rig;
  rig.image.font_number() = 2;
  rig.script("[Tf,1]X[Tf, 1]Y[Tc,12ab]Z[Tc,7,9]");
  rig.take(1);
  EXPECT_EQ(rig.image.font_number(), 1);
  EXPECT_EQ(rig.image.glyph_height(), 14);  // setup_font ran
  rig.take(1);
  EXPECT_EQ(rig.image.font_number(), 0);  // " 1" begins with a non-digit
  rig.take(1);
  EXPECT_TRUE(std::ranges::all_of(rig.image.colour_map(), [](auto v) { return v == 12; }));
  rig.take(1);
  EXPECT_TRUE(std::ranges::all_of(rig.image.colour_map(), [](auto v) { return v == 7; }));
}

TEST(ScriptReader, NextScriptCharStepsScriptPosWithWrapAround) {
  ScrollerRig rig;
  rig.script("xyz");
  EXPECT_EQ(scroller::next_script_char(rig.image, rig.machine), 'x');
  EXPECT_EQ(rig.image.script_pos(), 0);
  EXPECT_EQ(scroller::next_script_char(rig.image, rig.machine), 'y');
  rig.image.script_text()[6999] = 'L';
  rig.image.script_pos() = 6998;
  EXPECT_EQ(scroller::next_script_char(rig.image, rig.machine), 'L');
  // Past the text's 7,000 bytes comes "[END]" over and over.
  std::string past;
  for (int i = 0; i < 11; ++i)
    past += static_cast<char>(scroller::next_script_char(rig.image, rig.machine));
  EXPECT_EQ(past, "[END][END][");
  rig.image.script_pos() = 0xFFFE;
  EXPECT_EQ(scroller::next_script_char(rig.image, rig.machine), '[');  // 65535 is past the text too
  EXPECT_EQ(scroller::next_script_char(rig.image, rig.machine), 'x');
  EXPECT_EQ(rig.image.script_pos(), 0);
}

TEST(ScriptReader, AScriptWithoutEndMarkerEndsWhereItsBytesEnd) {
  ScrollerRig rig;
  std::string text(7000, 'B');
  rig.script(text);
  rig.image.script_pos() = 6996;
  EXPECT_EQ(rig.take(5), (Events{"char B", "char B", "char B", "char  ", "char B"}));
  EXPECT_EQ(rig.image.script_pos(), 0);
  // A command cut off by the end reads its last characters from past the end; its text stops at
  // the end of the script.
  text.replace(6995, 5, "[Tc,1");
  rig.script(text);
  rig.image.script_pos() = 6994;
  EXPECT_EQ(rig.take(2), (Events{"command [Tc,1", "char  ", "char B"}));
  EXPECT_EQ(rig.image.colour_map()[0], 1);
}

TEST(ScriptReader, FindLetterIsExactAndStopsAtTheList) {
  struct Case {
    std::uint8_t letter;
    std::string_view list;
    int expected;
  };
  for (const Case& c :
       {Case{'C', scroller::command_letters, 0}, Case{'S', scroller::command_letters, 4},
        Case{'c', scroller::command_letters, -1}, Case{'E', scroller::command_letters, -1},
        Case{'v', scroller::text_letters, 12}, Case{'f', scroller::text_letters, 0},
        Case{'F', scroller::text_letters, -1}, Case{'w', scroller::screen_letters, 1},
        Case{'r', scroller::palette_letters, 1}, Case{'l', scroller::cycle_letters, 4},
        Case{0, scroller::cycle_letters, -1}, Case{'b', std::string_view("ab\0b", 4), 1},
        Case{'c', std::string_view("ab\0c", 4), -1}}) {
    EXPECT_EQ(scroller::find_letter(c.letter, c.list), c.expected) << c.letter << " in " << c.list;
  }
}

TEST(ScriptReader, ParseDecimalTakesTheLeadingDigits) {
  struct Case {
    std::string buffer;  // five bytes
    std::uint16_t expected;
  };
  ScrollerRig rig;
  for (const Case& c : {Case{"12,\0\0", 12}, Case{"0042]", 42}, Case{"x1]\0\0", 0},
                        Case{" 1]\0\0", 0}, Case{"7a]\0\0", 7}, Case{"9999]", 9999},
                        Case{"]\0\0\0\0", 0}, Case{"99999", 34463}}) {  // 99,999 in 16 bits
    std::string bytes = c.buffer;
    bytes.resize(5, '\0');
    std::ranges::copy(bytes, rig.image.parameter_buffer().begin());
    EXPECT_EQ(scroller::parse_decimal(rig.image), c.expected) << c.buffer;
  }
}

TEST(ScriptReader, ReadParameterStepsBackOverTheClosingBracket) {
  ScrollerRig rig;
  rig.script("12]x");
  EXPECT_EQ(scroller::read_parameter(rig.image, rig.machine), 12);
  EXPECT_EQ(scroller::next_script_char(rig.image, rig.machine), ']');
  rig.script("]ab,x");
  rig.image.script_pos() = 0xFFFF;
  EXPECT_EQ(scroller::read_parameter(rig.image, rig.machine), 0);
  EXPECT_EQ(
      std::string(rig.image.parameter_buffer().begin(), rig.image.parameter_buffer().begin() + 4),
      "]ab,");
  EXPECT_EQ(scroller::next_script_char(rig.image, rig.machine), 'x');
}

TEST(ScriptReader, ALongParameterKeepsItsFirstFiveCharactersAndNothingMore) {
  ScrollerRig rig;
  rig.script("123456789,x");
  EXPECT_EQ(scroller::read_parameter(rig.image, rig.machine), 12345);
  EXPECT_EQ(std::string(rig.image.parameter_buffer().begin(), rig.image.parameter_buffer().end()),
            "12345");
  EXPECT_EQ(rig.image.font_heights()[0], 8);  // the field behind ParameterBuffer
  EXPECT_EQ(rig.image.font_heights()[1], 14);
  EXPECT_EQ(scroller::next_script_char(rig.image, rig.machine), 'x');
}

}  // namespace
