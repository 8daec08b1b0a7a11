// mode13 check: a fixture made to break every limit gives each problem on its own line, with
// its place, the rule and what the player does instead.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "authoring/check_rules.h"
#include "image/intro_image.h"
#include "support/fresh_image.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using test_support::fresh_image;

void put_word(Bytes& image, std::size_t offset, unsigned value) {
  image[offset] = static_cast<std::uint8_t>(value);
  image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

constexpr std::size_t colour_map_at = 0x8C28;

void put_script(Bytes& image, const std::string& script) {
  std::fill(image.begin() + 0x8D4A, image.begin() + 0x8D4A + 7000, 0);
  std::copy(script.begin(), script.end(), image.begin() + 0x8D4A);
}

std::vector<std::string> messages(const Bytes& image) {
  std::vector<std::string> lines;
  for (const authoring::Problem& p : authoring::check_image(image)) lines.push_back(p.message());
  return lines;
}

TEST(CheckRules, AFreshImageIsSound) {
  EXPECT_EQ(messages(fresh_image()), std::vector<std::string>{});
}

TEST(CheckRules, AFixtureBreakingEveryLimit) {
  Bytes image = fresh_image();
  image[0x61A2] = 7;                    // start_transition
  image[0x61A3] = 11;                   // picture_transition
  image[0x61A4] = 255;                  // exit_transition
  put_word(image, 0x6521, 3000);        // the SongHeader's event_count
  image[0x6531] = 9;                    // event 0: octave 9
  image[0x6535 + 1] = 0x1C;             // event 1: pitch 1, articulation 12
  put_word(image, 0x6539 + 2, 12'288);  // event 2: duration
  put_word(image, 0xA8B7 + 2, 0);       // font 1: selector 0
  put_word(image, 0xA8A7 + 8, 20);      // font 4: 20 rows
  put_word(image, 0xA8B7 + 8, 0);       // font 4: custom
  put_word(image, 0x8D28, 5);           // scroll_speed
  put_word(image, 0x8C1D, 170);         // band_y
  put_script(image,
             "[Cc,16,1,2,0,1]\n"
             "[Pc,256,1,2,3]\n"
             "[Pc,1,64,0,0]\n"
             "[Pr,250,10]\n"
             "[Pr,5,0]\n"
             "[Tf,9]\n"
             "[Ts,4]\n"
             "[Ti,9,1]\n"
             "[Tg,12]\n"
             "[Tl,200][Tr,100]x[Tr,320][Tl,0]\n"
             "[Tb,180][Tw,0]x[Tw,4][Tb,165]\n"
             "[Tv,30]\n"
             "[Tc,12345]\n"
             "[Tc,12ab]\n"
             "[Tz,1]\n"
             "[tf,1]\n"
             "[ENX\n"
             "[Tc,7,9]\n"
             "[Cs,1]x,y\n"
             "[Tf.1]\n"
             "[Tf,4]\n"
             "[END]");
  const std::vector<std::string> expected = {
      "start_transition (MainArea 0x61A2): is 7; it must be 0..3 (the player runs start_none "
      "instead)",
      "picture_transition (MainArea 0x61A3): is 11; it must be 0..10 (the player runs "
      "wipe_instant instead)",
      "exit_transition (MainArea 0x61A4): is 255; it must be 0..10 (the player runs wipe_instant "
      "instead)",
      "event_count (MainArea 0x6521): is 3000; the song area holds at most 2491 events (the "
      "player plays the 2491 events in the area)",
      "octave of song event 0 (MainArea 0x6531): is 9; an octave is 0..8 (the player makes the "
      "event a rest)",
      "articulation of song event 1 (MainArea 0x6536): is 12; an articulation is 0..10 (the "
      "player takes 10: the note sounds for one tick)",
      "duration of song event 2 (MainArea 0x653B): is 12288; a duration is below 12,288 (255 "
      "ticks) (the player makes it 255 ticks)",
      "SystemFontSelectors[1] (MainArea 0xA8B9): is 0; fonts 0..2 are ROM fonts; selector 0 (a "
      "custom font) is for fonts 3..7 (the player uses custom font 0, the font of font number 3)",
      "scroll_speed (MainArea 0x8D28): is 5; it must be 2, 4 or 8 (the text never moves: "
      "RowMoveWords gives 0 words a row at speed 5)",
      "band_y (MainArea 0x8C1D): is 170; the band's 34 rows must lie on the screen: band_y at "
      "most 166 (the player shows only the band's rows on the screen)",
      "script line 1, column 1: [Cc,16,1,2,0,1]: range 16; a cycling range is 0..15 (the player "
      "reads the parameters and changes nothing)",
      // The fresh image's colour map is 0 throughout, until [Tc,12345] on line 13.
      "script line 1, column 16: \u25D9 (0x0A): the text is drawn in colour 0 only, which never "
      "shows; colour 0 is transparent: a glyph's pixels need colour map entries other than 0 "
      "(the image's own colour map is 0 wherever the glyphs have pixels: the player shows only "
      "the picture until a T c, T i or T g colours the text)",
      "script line 2, column 1: [Pc,256,1,2,3]: DAC entry 256; a DAC entry is 0..255 (the "
      "player takes entry 0)",
      "script line 3, column 1: [Pc,1,64,0,0]: red is 64; a DAC component is 0..63 (the DAC "
      "keeps the low six bits: 0)",
      "script line 4, column 1: [Pr,250,10]: entries 250..259; P r stays within entries 0..255 "
      "(the player stops at entry 255)",
      "script line 5, column 1: [Pr,5,0]: the count is 0; P r restores at least one entry (the "
      "player sets no entry)",
      "script line 6, column 1: [Tf,9]: the font number is 9; T f takes a font number 0..7 (the "
      "player sets up font 0)",
      "script line 7, column 1: [Ts,4]: the speed is 4; T s takes a speed 0..3 (the player "
      "scrolls 8 pixels a frame, as at 2 and 3)",
      "script line 8, column 1: [Ti,9,1]: the pattern is 9; a colour pattern is 0..8 (the player "
      "reads its parameters up to its ']' and changes nothing)",
      "script line 9, column 1: [Tg,12]: the pattern is 12; a colour pattern is 0..8 (the player "
      "reads its parameters up to its ']' and changes nothing)",
      "script line 10, column 9: [Tr,100]: the window is 200..100; 0 <= window_left < "
      "window_right <= 320 at every frame (the player paints no text)",
      "script line 11, column 9: [Tw,0]: y_max is 180 and the band moves; a moving band needs "
      "y_max at most 167 to stay on the screen (the player shows only the band's rows on the "
      "screen)",
      "script line 12, column 1: [Tv,30]: a top margin of 30 with a glyph of 8 rows; top margin "
      "+ glyph height is at most 32 (the player leaves out the glyph rows below the glyph area)",
      "script line 13, column 1: [Tc,12345]: the first parameter \"12345\" has 5 characters; a "
      "parameter has at most four characters (the player keeps its first five characters and "
      "reads 12345)",
      "script line 14, column 1: [Tc,12ab]: the first parameter \"12ab\" is not a number; a "
      "parameter is decimal digits (the player reads 12)",
      "script line 15, column 1: [Tz,1]: 'z' is not a T command; the T commands are "
      "fdscigwlrtbmv (the player drops \"[Tz\" and shows \",1]\")",
      "script line 16, column 1: [tf,1]: 't' is not a command letter; a command is '[' and one "
      "of C M P T S; '[[' shows '[' (the player drops the '[' and shows \"tf,1]\")",
      "script line 17, column 1: [ENX: \"[EN\" is an end marker cut short; the end marker is "
      "\"[END]\" (the player drops \"[EN\" and shows \"X\")",
      "script line 18, column 1: [Tc,7,9]: there are more parameters than the command takes; "
      "the last parameter ends with ']' (the player drops \"9\" and shows \"]\")",
      "script line 19, column 1: [Cs,1]x,y: the second parameter is missing; a command has all "
      "its parameters (the player reads it as 0, taking \"]x\" up to the next ',' or ']')",
      "script line 20, column 1: [Tf.1]: the separator is '.'; a command letter is followed by "
      "',' (the player skips it as it would ',')",
      // Font 1's zero selector takes custom font 0, which is empty: the line end is blank.
      "script line 20, column 7: \u25D9 (0x0A): character 0Ah (\u25D9) is blank in font 1; a "
      "character "
      "the script shows has pixels in its font (the player draws an empty cell)",
      "script line 21, column 1: [Tf,4]: custom font 4 is 20 rows high; a custom font holds 256 "
      "glyphs of at most 16 rows (the player reads the bytes past the font's 4,096 as 0)",
      "script line 21, column 7: \u25D9 (0x0A): character 0Ah (\u25D9) is blank in font 4; a "
      "character "
      "the script shows has pixels in its font (the player draws an empty cell)",
  };
  const std::vector<std::string> found = messages(image);
  EXPECT_EQ(found, expected);
  for (std::size_t i = 0; i < std::max(found.size(), expected.size()); ++i) {
    if (i >= found.size() || i >= expected.size() || found[i] != expected[i]) {
      ADD_FAILURE() << "line " << i << "\n found: " << (i < found.size() ? found[i] : "")
                    << "\n expected: " << (i < expected.size() ? expected[i] : "");
      break;
    }
  }
}

}  // namespace

namespace {

TEST(CheckRules, EachLimitOnItsOwn) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    std::vector<std::string> expected;
  };
  const auto script = [](std::string text) { return [text](Bytes& b) { put_script(b, text); }; };
  const std::vector<Case> cases = {
      {"the music switched on by the script with an empty song",
       script("a[M,1]b[M,0][END]"),
       {"script line 1, column 2: [M,1]: the music is switched on with an empty song; a song "
        "that plays has at least one event (the player stays silent)"}},
      {"the music on from the start with an empty song",
       [](Bytes& b) { b[0x64FD] = 1; },
       {"music_switch (MainArea 0x64FD): is 1 (on) with an empty song; a song that plays has at "
        "least one event (the player stays silent)"}},
      {"a start font out of range",
       [](Bytes& b) { b[0x8D30] = 8; },
       {"font_number (MainArea 0x8D30): is 8; it must be 0..7 (the player sets up font 0)"}},
      {"a font of no rows",
       [](Bytes& b) { put_word(b, 0xA8A7, 0); },
       {"FontHeights[0] (MainArea 0xA8A7): is 0; a glyph is 1 to 32 rows high, after doubling "
        "(the player draws nothing)"}},
      {"a selector that is no ROM font",
       [](Bytes& b) { put_word(b, 0xA8B7, 5); },
       {"SystemFontSelectors[0] (MainArea 0xA8B7): is 5; a ROM font is selector 3 (8x8), 2 (8x14) "
        "or 6 (8x16) (the player draws whatever the video BIOS answers for it)"}},
      {"a font in double height taller than the glyph area",
       [](Bytes& b) {
         put_word(b, 0xA8A7 + 4, 17);
         put_script(b, "[Td,1][Tf,2]x[END]");
       },
       {"script line 1, column 7: [Tf,2]: font 2 is 17 rows high, 34 in double height; a glyph "
        "is 1 to 32 rows high, after doubling (the player leaves out the rows below the glyph "
        "area)",
        "script line 1, column 7: [Tf,2]: font 2 is 17 rows high, but its ROM font (selector 6) "
        "is 16; a ROM font's height is its own (the player draws the glyphs out of step)"}},
      {"a start window the wrong way round",
       [](Bytes& b) {
         put_word(b, 0x8C23, 300);
         put_word(b, 0x8C25, 200);
       },
       {"window_left..window_right (MainArea 0x8C23): is 300..200; 0 <= window_left < "
        "window_right <= 320 (the player paints no text)"}},
      {"a window past the screen's edge",
       script("[Tr,400]x[END]"),
       {"script line 1, column 1: [Tr,400]: the window is 0..400; 0 <= window_left < "
        "window_right <= 320 at every frame (the player counts window_right as 320)"}},
      {"a window broken only on the second pass",
       script("[Tr,100]a[Tl,150][Tr,320]b[END]"),
       {"script line 1, column 1: [Tr,100]: the window is 150..100; 0 <= window_left < "
        "window_right <= 320 at every frame (the player paints no text)"}},
      {"a moving band whose lower bound is below the screen",
       [](Bytes& b) {
         b[0x8C27] = 0;
         put_word(b, 0x8C21, 170);
       },
       {"y_max (MainArea 0x8C21): is 170 and the band moves; a moving band needs y_max at most "
        "167 to stay on the screen (the player shows only the band's rows on the screen)"}},
      {"a band at row 0 moving up",
       [](Bytes& b) {
         b[0x8C27] = 1;
         put_word(b, 0x8C1D, 0);
       },
       {"band_y (MainArea 0x8C1D): is 0 and the band moves up; a band that moves up needs band_y "
        "at least 1 (the band wraps below the screen and shows nothing until it comes back)"}},
      {"a speed whose parameter wraps to a standstill",
       script("[Ts,65535]x[END]"),
       {"script line 1, column 1: [Ts,65535]: the first parameter \"65535\" has 5 characters; a "
        "parameter has at most four characters (the player keeps its first five characters and "
        "reads 65535)",
        "script line 1, column 1: [Ts,65535]: the speed is 65535; T s takes a speed 0..3 (the "
        "text stands still)"}},
      {"a font number that is right in its low byte",
       script("[Tf,259]x[END]"),
       {"script line 1, column 1: [Tf,259]: the font number is 259; T f takes a font number "
        "0..7 (the player takes 3, its low byte)"}},
      {"a script with no end marker",
       script("no end here"),
       {"script text (MainArea 0x8D4A): has no \"[END]\" the reader reaches; the script ends with "
        "\"[END]\" within its 7,000 bytes (the player ends the text where its bytes end, as if "
        "\"[END]\" followed)"}},
      {"an end marker swallowed by a parameter",
       script("[Cs,1][END]"),
       {"script line 1, column 1: [Cs,1][END]: the second parameter is missing; a command has "
        "all its parameters (the player reads it as 0, taking \"][END\" up to the next ',' or "
        "']')",
        "script text (MainArea 0x8D4A): has no \"[END]\" the reader reaches; the script ends with "
        "\"[END]\" within its 7,000 bytes (the player ends the text where its bytes end, as if "
        "\"[END]\" followed)"}},
      {"a pattern the player has not, with a colour list",
       script("[Tg,9,1,2,3]x[Ti,12,red,12345]y[END]"),
       {"script line 1, column 1: [Tg,9,1,2,3]: the pattern is 9; a colour pattern is 0..8 (the "
        "player reads its parameters up to its ']' and changes nothing)",
        "script line 1, column 14: [Ti,12,red,12345]: the pattern is 12; a colour pattern is "
        "0..8 (the player reads its parameters up to its ']' and changes nothing)"}},
      {"a selector the video BIOS does not answer",
       [](Bytes& b) { put_word(b, 0xA8B7, 9); },
       {"SystemFontSelectors[0] (MainArea 0xA8B7): is 9; a ROM font is selector 3 (8x8), 2 (8x14) "
        "or 6 (8x16) (the video BIOS names no font for it; the player takes the ROM's 8x16 font)",
        "FontHeights[0] (MainArea 0xA8A7): is 8, but its ROM font (selector 6) is 16 rows high; a "
        "ROM font's height is its own (the player draws the glyphs out of step)"}},
      {"a selector above 7 for a font the script selects, with a height of 16",
       [](Bytes& b) {
         put_word(b, 0xA8B7 + 8, 0x0180);
         put_script(b, "a[Tf,4]b[END]");
       },
       {"script line 1, column 2: [Tf,4]: font 4 has selector 128; a ROM font is selector 3 "
        "(8x8), 2 (8x14) or 6 (8x16) (the video BIOS names no font for it; the player takes the "
        "ROM's 8x16 font)"}},
      {"a cycling range on from the start with first and last equal",
       [](Bytes& b) { b[0x61D6 + 3] = 0; },
       {"cycle_first and cycle_last of range 3 (MainArea 0x61A9): are both 21 and the range is on "
        "(mode 0); a range that rotates runs from its first entry to another last one (the "
        "player keeps entry 21 and rotates the other 255: the whole palette swims)"}},
      {"cycling ranges switched on by the script with first and last equal",
       script("[Cd,2,0]a[Cd,2,2][Cc,4,10,10,1,5]b[Cc,6,10,20,0,1]c[Cl,6,10]d[Cd,6,2][END]"),
       {"script line 1, column 1: [Cd,2,0]: range 2 is on with first and last both 21; a range "
        "that rotates runs from its first entry to another last one (the player keeps entry 21 "
        "and rotates the other 255: the whole palette swims)",
        "script line 1, column 18: [Cc,4,10,10,1,5]: range 4 is on with first and last both 10; "
        "a range that rotates runs from its first entry to another last one (the player keeps "
        "entry 10 and rotates the other 255: the whole palette swims)",
        "script line 1, column 52: [Cl,6,10]: range 6 is on with first and last both 10; a range "
        "that rotates runs from its first entry to another last one (the player keeps entry 10 "
        "and rotates the other 255: the whole palette swims)"}},
      {"a range's fields set together before a frame, or the range off",
       script("[Cd,5,0][Cf,5,10][Cl,5,20]a[Cf,7,30][Cl,7,30]b[Cd,5,2][END]"),
       {}},
      {"a picture palette component above 63",
       [](Bytes& b) { b[0xF8D0 + 0x0A + 3 * 5] = 70; },
       {"picture palette entry 5 (PictureArea 0x0019): red is 70; a palette component is 0..63 "
        "(the DAC keeps the low six bits)"}},
      {"several components above 63, under the fade-in",
       [](Bytes& b) {
         b[0x61A3] = 9;
         b[0xF8D0 + 0x0A + 3 * 200 + 2] = 64;
         b[0xF8D0 + 0x0A + 3 * 255 + 1] = 255;
       },
       {"picture palette entry 200 (PictureArea 0x0264): blue is 64; 2 components in all are "
        "above 63; a palette component is 0..63 (the DAC keeps the low six bits; after the "
        "fade-in such a component shows 0)"}},
      {"the animated fade-out as the start-up transition",
       [](Bytes& b) { b[0x61A3] = 10; },
       {"picture_transition (MainArea 0x61A3): is 10 (fade_out_animated) at start-up; the "
        "start-up transition brings the picture on the screen; 10 only darkens it (the picture "
        "is never copied to the screen, and the DAC stays black until a palette command lights "
        "it)"}},
      {"start speeds off the list",
       [](Bytes& b) { put_word(b, 0x8D28, 3); },
       {"scroll_speed (MainArea 0x8D28): is 3; it must be 2, 4 or 8 (a character enters every 9 "
        "pixels, not every 8)"}},
      {"a start speed of 6",
       [](Bytes& b) { put_word(b, 0x8D28, 6); },
       {"scroll_speed (MainArea 0x8D28): is 6; it must be 2, 4 or 8 (the text never moves: "
        "RowMoveWords gives 0 words a row at speed 6)"}},
      {"a listed speed whose RowMoveWords entry is 0, at the start and by T s",
       [](Bytes& b) {
         put_word(b, 0xA8C7 + 4, 0);
         put_script(b, "[Ts,0]a[Ts,1]b[Ts,3]c[END]");
       },
       {"RowMoveWords at speed 4 (MainArea 0xA8CB): is 0; the strip moves (328 - speed) / 2 words "
        "a row (the text never moves)",
        "script line 1, column 8: [Ts,1]: RowMoveWords at speed 4 is 0; the strip moves (328 - "
        "speed) / 2 words a row (the text never moves)"}},
      {"lines and columns count from LF bytes",
       script("ok\nfine [Tf,8]\n[END]"),
       {"script line 2, column 6: [Tf,8]: the font number is 8; T f takes a font number 0..7 "
        "(the player sets up font 0)"}},
  };
  for (const Case& c : cases) {
    Bytes image = fresh_image();
    std::fill_n(image.begin() + colour_map_at, 256, 15);  // text that shows
    c.change(image);
    EXPECT_EQ(messages(image), c.expected) << c.what;
  }
}

}  // namespace

namespace {

// T g with pattern 1 (a colour for each glyph-area row): colour 0 on rows `first`..`last` and
// colour 1 on every other row. Font 0 draws on rows 12..19 in single height, 8..23 in double.
std::string rows_in_colour_0(int first, int last) {
  std::string command = "[Tg,1";
  for (int r = 0; r < 32; ++r) command += r >= first && r <= last ? ",0" : ",1";
  return command + "]";
}

TEST(CheckRules, TextDrawnInColour0OnlyIsToldWhereItsColourMapWasMade) {
  const std::string hidden =
      "the text is drawn in colour 0 only, which never shows; colour 0 is transparent: a "
      "glyph's pixels need colour map entries other than 0 (";
  const std::string after = "the text after it, from \"";
  const std::string until = "\" on, shows nothing until another T c, T i or T g colours it)";
  struct Case {
    const char* what;
    int map_fill;  // the colour map the image starts with, all one colour
    std::string script;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"the image's own map, 0 throughout, until a colour command",
       0,
       "Hi there[Tc,5]you[END]",
       {"script line 1, column 1: Hi there: " + hidden +
        "the image's own colour map is 0 wherever the glyphs have pixels: the player shows only "
        "the picture until a T c, T i or T g colours the text)"}},
      {"spaces alone drawn in colour 0", 0, "   [Tc,5]you[END]", {}},
      {"T c with 0",
       15,
       "ok[Tc,0]gone[Tc,1]back[END]",
       {"script line 1, column 3: [Tc,0]: " + hidden + after + "gone" + until}},
      {"T c with 256, 0 in its byte",
       15,
       "ok[Tc,256]gone[END]",
       {"script line 1, column 3: [Tc,256]: " + hidden + after + "gone" + until}},
      {"T c with 0, later visible text under another map", 15, "[Tc,0]   [Tc,3]x[END]", {}},
      {"colour 0 on just the rows the glyphs are drawn in",
       15,
       rows_in_colour_0(12, 19) + "gone[END]",
       {"script line 1, column 1: " + rows_in_colour_0(12, 19).substr(0, 40) + "\u2026: " + hidden +
        after + "gone" + until}},
      {"colour 0 on the upper half of the rows the glyphs take in double height",
       15,
       "[Td,1]" + rows_in_colour_0(8, 15) + "seen[END]",
       {}},
      {"colour 0 on the glyphs' rows, but a top margin moves the glyphs above them",
       15,
       rows_in_colour_0(12, 19) + "[Tv,2]seen[END]",
       {}},
      {"T i with consecutive colours, one of them 0", 15, "[Ti,1,250]seen[END]", {}},
      {"T g of pattern 8: its corners, whatever PaletteScratch holds, lie outside the glyphs",
       15,
       "[Tg,8,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]gone[END]",
       {"script line 1, column 1: [Tg,8,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,\u2026: " + hidden +
        after + "gone" + until}},
  };
  for (const Case& c : cases) {
    Bytes image = fresh_image();
    std::fill_n(image.begin() + colour_map_at, 256, c.map_fill);
    put_script(image, c.script);
    EXPECT_EQ(messages(image), c.expected) << c.what;
  }
}

}  // namespace
