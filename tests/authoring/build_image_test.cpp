// mode13 build in the library: each manifest key lands in its place in the image, given by its
// offset in the image; every error is one line naming the file, the line, the column and the key.

#include <gtest/gtest.h>

#include <string>

#include "authoring/authoring_error.h"
#include "authoring/build_image.h"
#include "fixtures.h"

namespace {

using authoring::Bytes;
using authoring::FileSet;
using fixtures::word_at;

// Offsets in the image (MainArea is at 0, FontBank at 0xA8D0, PictureArea at 0xF8D0).
constexpr std::size_t start_transition_at = 0x61A2;
// The five cycle arrays lie 16 bytes apart with one byte for each range, so a range's byte is the
// array's offset plus the range number, 0 to 15. The delay of range 2 is at 0x61C6 + 2 = 0x61C8.
constexpr std::size_t cycle_first_at = 0x61A6;
constexpr std::size_t cycle_last_at = 0x61B6;
constexpr std::size_t cycle_delay_at = 0x61C6;
constexpr std::size_t cycle_mode_at = 0x61D6;
constexpr std::size_t cycle_counter_at = 0x61E6;
constexpr std::size_t music_switch_at = 0x64FD;
// The song area opens with a header. The tests below find the event count 20 bytes in and the
// first event 36 bytes in, with 4 bytes to an event.
constexpr std::size_t song_at = 0x650D;
constexpr std::size_t band_y_at = 0x8C1D;
// The map is 256 bytes, 32 rows of 8 columns, and ends where scroll_speed begins: 0x8C28 + 0x100 =
// 0x8D28.
constexpr std::size_t colour_map_at = 0x8C28;
constexpr std::size_t scroll_speed_at = 0x8D28;
constexpr std::size_t font_number_at = 0x8D30;
constexpr std::size_t double_height_at = 0x8D35;
constexpr std::size_t protected_at = 0x8D38;
constexpr std::size_t script_at = 0x8D4A;
constexpr std::size_t font_heights_at = 0xA8A7;
constexpr std::size_t font_selectors_at = 0xA8B7;
constexpr std::size_t custom_font_at = 0xA8D0 + 0x000A;
// The palette takes 256 x 3 = 768 bytes (0x300), which is why the pixels start at 0x030A.
constexpr std::size_t palette_at = 0xF8D0 + 0x000A;
constexpr std::size_t pixels_at = 0xF8D0 + 0x030A;

// The files come from memory, so no test depends on the disk. A file that a manifest names but the
// set lacks is a read error, which the error test uses.
Bytes build(const std::string& manifest, FileSet files = {}) {
  return authoring::build_image("intro.toml", manifest, authoring::MemorySources(files)).image;
}

// The message of the error a build gives, or "" when it succeeds.
std::string build_error(const std::string& manifest, FileSet files = {}) {
  // Just AuthoringError is caught. Another exception type leaves this function and fails the test,
  // so it can't pass for a worded error.
  try {
    build(manifest, std::move(files));
  } catch (const authoring::AuthoringError& e) {
    return e.what();
  }
  // An empty text means the build went through, so a case that expects an error fails here when
  // none is raised.
  return "";
}

TEST(BuildImage, AnEmptyManifestGivesTheFreshImage) {
  const Bytes image = build("");
  // The pixels are the last thing in the image: 0xF8D0 + 0x030A + 320 x 200 = 63,696 + 778 +
  // 64,000 = 128,474 bytes.
  ASSERT_EQ(image.size(), 128'474u);
  EXPECT_EQ(image[start_transition_at], 0);
  EXPECT_EQ(image[start_transition_at + 1], 1);
  EXPECT_EQ(image[start_transition_at + 2], 10);
  EXPECT_EQ(word_at(image, band_y_at), 80u);
  // The length 6 is given because the text holds a NUL; without it the string would stop at the
  // NUL and the byte after the marker would go unchecked.
  EXPECT_EQ(std::string(image.begin() + script_at, image.begin() + script_at + 6),
            std::string("[END]\0", 6));
}

// The manifest mixes names, numbers and left-out keys, so the checks cover name lookup, raw values
// and the fresh values that stay behind.
TEST(BuildImage, SettingsLandAtTheirOffsets) {
  const Bytes image = build(R"(
[transitions]
start = "start_font_shift_left"
picture = "fade_in_picture"
exit = 200

[[cycle]]
range = 2
first = 32
last = 47
mode = "down"
delay = -3
counter = 200

[[cycle]]
range = 15
mode = 7

[scroller]
band_y = 100
speed = 8
font = 5
double_height = true
protected_colours = [7, 300]
bounce = "up"

[song]
play = 9
)");
  EXPECT_EQ(image[start_transition_at], 3);
  // A name is stored as its place in the list of names, counted from 0: fade_in_picture is the
  // tenth picture transition, so it gives 9.
  EXPECT_EQ(image[start_transition_at + 1], 9);
  // A plain number from 0 to 255 is stored as it is, even with no transition of that number. The
  // build accepts 200 here, while check_image reports an exit_transition above 10.
  EXPECT_EQ(image[start_transition_at + 2], 200);
  EXPECT_EQ(image[cycle_first_at + 2], 32);
  EXPECT_EQ(image[cycle_last_at + 2], 47);
  EXPECT_EQ(image[cycle_mode_at + 2], 1);
  // A negative delay is stored in one byte as two's complement: 256 - 3 = 253 = 0xFD.
  EXPECT_EQ(image[cycle_delay_at + 2], 0xFD);
  EXPECT_EQ(image[cycle_counter_at + 2], 200);
  // Range 15 is the last slot of the array, and its mode 7 has no need of a name.
  EXPECT_EQ(image[cycle_mode_at + 15], 7);
  EXPECT_EQ(image[cycle_first_at + 15], 21);  // left out: the fresh value
  // Range 3 has no table in the manifest, so it keeps the fresh mode 2.
  EXPECT_EQ(image[cycle_mode_at + 3], 2);
  EXPECT_EQ(word_at(image, band_y_at), 100u);
  EXPECT_EQ(word_at(image, scroll_speed_at), 8u);
  EXPECT_EQ(image[font_number_at], 5);
  EXPECT_EQ(image[double_height_at], 1);
  EXPECT_EQ(image[band_y_at + 10], 1);  // bounce_mode
  EXPECT_EQ(word_at(image, protected_at), 7u);
  // The value 300 doesn't fit in a byte, which shows that the protected colours are words, 2 bytes
  // apart.
  EXPECT_EQ(word_at(image, protected_at + 2), 300u);
  // Two colours are listed, so the third word and the eighth, at + 4 and + 14, still hold the
  // fresh 0x0115.
  EXPECT_EQ(word_at(image, protected_at + 4), 0x0115u);
  EXPECT_EQ(word_at(image, protected_at + 14), 0x0115u);
  EXPECT_EQ(image[music_switch_at], 9);
}

TEST(BuildImage, ColourMapForms) {
  struct Case {
    const char* form;
    std::size_t index;  // 8 x row + column
    int value;
  };
  const Case cases[] = {
      {"{ fill = 15 }", 0, 15},
      {"{ fill = 15 }", 255, 15},
      // pattern 0 is 31 - row: with first 32 the top row is 63, the bottom 32
      {"{ pattern = 0, first = 32 }", 0, 63},
      {"{ pattern = 0, first = 32 }", 8 * 31 + 7, 32},
      // pattern 8: 0 at rows 15 and 16 in columns 3 and 4, 18 in the corners
      {"{ pattern = 8, first = 100 }", 8 * 15 + 3, 100},
      {"{ pattern = 8, first = 100 }", 0, 118},
      {"{ pattern = 2, colours = [9, 8, 7, 6, 5, 4, 3, 2] }", 8 * 20 + 0, 9},
      {"{ pattern = 2, colours = [9, 8, 7, 6, 5, 4, 3, 2] }", 8 * 20 + 7, 2},
  };
  // The map is a row of 8 bytes after another. Pattern 2 picks from its list by column, so in row
  // 20 column 0 gives 9, the first colour, and column 7 gives 2, the last.
  for (const Case& c : cases) {
    const Bytes image = build(std::string("[scroller]\ncolour_map = ") + c.form + "\n");
    EXPECT_EQ(image[colour_map_at + c.index], c.value) << c.form << " at " << c.index;
  }
  std::string rows = "[scroller]\ncolour_map = [\n";
  // Column 0 holds the row number and the other columns their own number, so a map stored with
  // rows and columns swapped would fail. The comma after the last row is valid in a TOML array.
  for (int r = 0; r < 32; ++r) rows += "[" + std::to_string(r) + ", 1, 2, 3, 4, 5, 6, 7],\n";
  const Bytes image = build(rows + "]\n");
  EXPECT_EQ(image[colour_map_at + 8 * 17], 17);
  EXPECT_EQ(image[colour_map_at + 8 * 17 + 3], 3);
}

TEST(BuildImage, AScriptFileFillsTheScriptText) {
  // The line end inside the text becomes a space and the one after the end marker is dropped: 8
  // characters are stored and the two bytes after them are 0.
  const Bytes image = build("script = \"s.txt\"\n", {{"s.txt", fixtures::text("Hi\n[END]\n")}});
  EXPECT_EQ(std::string(image.begin() + script_at, image.begin() + script_at + 10),
            std::string("Hi [END]\0\0", 10));
}

TEST(BuildImage, ASongFileFillsTheSongArea) {
  const Bytes image = build("[song]\nfile = \"s.events\"\n",
                            {{"s.events", fixtures::text("3 10 1 437\n0 0 0 96 # rest\n")}});
  // The part of a line from # on is not read as data, so the two lines make two events.
  EXPECT_EQ(word_at(image, song_at + 20), 2u);  // the SongHeader's event_count
  EXPECT_EQ(image[song_at + 36], 3);
  EXPECT_EQ(image[song_at + 37], 0xA1);  // pitch 10 in bits 7-4, articulation 1
  EXPECT_EQ(word_at(image, song_at + 38), 437u);
  // The second event starts at 36 + 4 = 40 and its duration word is 2 bytes in, hence + 42.
  EXPECT_EQ(word_at(image, song_at + 42), 96u);
}

TEST(BuildImage, AnIndexedPictureKeepsItsIndicesAndRoundsItsPalette) {
  // With an indexed picture the function gives palette indices, here 0, 1 and 2 in diagonal
  // stripes, so a pixel stored under another index shows up at once.
  const Bytes png = fixtures::png(320, 200, true, {{0, 0, 0}, {255, 130, 2}, {3, 4, 128}},
                                  [](std::uint32_t x, std::uint32_t y) { return (x + y) % 3; });
  const Bytes image = build("picture = \"p.png\"\n", {{"p.png", png}});
  // Entry 1 starts at + 3. A component goes from 0..255 to 0..63 by rounding to the nearest, not
  // by cutting off: 128 gives 32, where cutting off would give 31.
  EXPECT_EQ(image[palette_at + 3], 63);  // 255
  EXPECT_EQ(image[palette_at + 4], 32);  // 130 x 63 / 255 = 32.1
  EXPECT_EQ(image[palette_at + 5], 0);   // 2 -> 0.49
  EXPECT_EQ(image[palette_at + 6], 1);   // 3 -> 0.74
  EXPECT_EQ(image[palette_at + 8], 32);  // 128 -> 31.6
  EXPECT_EQ(image[palette_at + 9], 0);   // entries past the PNG's palette are black
  EXPECT_EQ(image[pixels_at + 0], 0);
  EXPECT_EQ(image[pixels_at + 1], 1);
  EXPECT_EQ(image[pixels_at + 320], 1);
  // This is the last pixel of the picture: 319 + 199 = 518, and 518 modulo 3 is 2.
  EXPECT_EQ(image[pixels_at + 319 + 320 * 199], (319 + 199) % 3);
}

// A true-colour picture with all entries but one reserved: every pixel takes the free one, and
// the same manifest builds the same image every time.
TEST(BuildImage, ATrueColourPictureWithOneFreeEntryPaintsItWithIt) {
  // The function gives a 24-bit colour here, and the mask keeps the sum within it. Neighbouring
  // pixels differ, so one index for the whole picture can't come from a picture of one colour.
  const Bytes png = fixtures::png(320, 200, false, {}, [](std::uint32_t x, std::uint32_t y) {
    return (x * 0x030201u + y * 0x010305u) & 0xFFFFFF;
  });
  struct Case {
    const char* reserve;
    std::size_t free;
  };
  // The reserved ranges include both ends. The three cases leave free the first entry, the last
  // and one in the middle, so both borders of a range are tested.
  const Case cases[] = {{"[[1, 255]]", 0}, {"[[0, 254]]", 255}, {"[[0, 127], [129, 255]]", 128}};
  for (const Case& c : cases) {
    const std::string manifest =
        std::string("[picture]\nfile = \"p.png\"\nreserve = ") + c.reserve + "\n";
    const Bytes image = build(manifest, {{"p.png", png}});
    for (std::size_t i = 0; i < 320 * 200; ++i) {
      // ASSERT stops at the first wrong pixel; EXPECT could print 64,000 failures for one fault.
      ASSERT_EQ(image[pixels_at + i], c.free) << c.reserve << ", pixel " << i;
    }
    EXPECT_EQ(build(manifest, {{"p.png", png}}), image) << c.reserve;
  }
}

TEST(BuildImage, PaletteColoursAndGradientsGoOverThePicture) {
  // The picture table names no file, so the colours go over the fresh palette. The rgb lists count
  // in 0..63, while the # form has 8 bits a component and is scaled down.
  const Bytes image = build(R"(
[picture]
[[picture.colours]]
first = 10
last = 13
rgb = [0, 0, 0]
to = [63, 30, 3]
[[picture.colours]]
first = 200
rgb = "#ff8000"
)");
  EXPECT_EQ(image[palette_at + 30], 0);
  // Entries 10 to 13 are three steps apart, so entry 11 is a third of the way: 63 / 3 = 21 and 30
  // / 3 = 10.
  EXPECT_EQ(image[palette_at + 33], 21);  // a third of the way to 63
  EXPECT_EQ(image[palette_at + 34], 10);
  EXPECT_EQ(image[palette_at + 39], 63);
  EXPECT_EQ(image[palette_at + 40], 30);
  EXPECT_EQ(image[palette_at + 41], 3);
  // Without a last key just entry 200 is set, at 3 x 200 = 600.
  EXPECT_EQ(image[palette_at + 600], 63);
  EXPECT_EQ(image[palette_at + 601], 32);  // 128
  EXPECT_EQ(image[palette_at + 602], 0);
}

TEST(BuildImage, ARawCustomFontTakesItsSlotHeightAndSelector) {
  Bytes font(256 * 8);
  // All 8 rows of a glyph hold the glyph's own number, so a byte read back tells which glyph it
  // came from.
  for (std::size_t i = 0; i < font.size(); ++i) font[i] = static_cast<std::uint8_t>(i / 8);
  const Bytes image = build(R"(
[[fonts.custom]]
number = 5
file = "f.bin"
format = "raw"
height = 8
)",
                            {{"f.bin", font}});
  // Custom fonts start at number 3, so font 5 takes the third slot, two slots of 4,096 bytes in.
  const std::size_t slot = custom_font_at + 2 * 4096;
  EXPECT_EQ(image[slot + 65 * 8], 65);
  EXPECT_EQ(image[slot + 255 * 8 + 7], 255);
  EXPECT_EQ(image[slot + 256 * 8], 0);  // the rest of the slot is empty
  EXPECT_EQ(word_at(image, font_heights_at + 2 * 5), 8u);
  // Selector 0 marks font 5 as a custom font, while font 4, which the manifest doesn't mention,
  // keeps its ROM selector 6.
  EXPECT_EQ(word_at(image, font_selectors_at + 2 * 5), 0u);
  EXPECT_EQ(word_at(image, font_selectors_at + 2 * 4), 6u);
}

TEST(BuildImage, TheSideFileComesLast) {
  const Bytes side{'M', '1', '3', 'B', 'Y', 'T', 'E', 'S', 0xA2, 0x61, 0, 0, 2, 0, 0, 0, 7, 8};
  const Bytes image =
      build("other_bytes = \"o.bin\"\n[transitions]\nstart = 1\n", {{"o.bin", side}});
  // The manifest sets this byte to 1 and the side file then replaces it with 7, so the side file
  // must be applied after the manifest's own keys.
  EXPECT_EQ(image[0x61A2], 7);
  EXPECT_EQ(image[0x61A3], 8);
}

TEST(BuildImage, ErrorsNameTheFileLineColumnAndKey) {
  struct Case {
    const char* manifest;
    FileSet files;
    const char* expected;  // the error's whole line
  };
  const Bytes tiny_png =
      fixtures::png(32, 20, false, {}, [](std::uint32_t, std::uint32_t) { return 0u; });
  // The colours run from 0 to 319, more than 256, and the file has no palette, so this picture
  // needs the quantiser and so a free entry.
  const Bytes true_colour_png =
      fixtures::png(320, 200, false, {}, [](std::uint32_t x, std::uint32_t) { return x; });
  const Bytes one_track_midi =
      fixtures::midi_file(96, {{fixtures::on(0, 60), fixtures::off(96, 60)}});
  // The second track holds a tempo and no notes, so it exists but can't be played. That separates
  // its error from the one for a track number past the end.
  const Bytes two_tracks_midi = fixtures::midi_file(
      96, {{fixtures::on(0, 60), fixtures::off(96, 60)}, {fixtures::tempo(0, 500'000)}});
  // A fault in the manifest gives the place of the value, not of the key: in "bandy = 7" that is
  // column 9. A fault inside a named file starts with that file's own place, and the manifest key
  // follows in brackets. Binary files have no line or column to give.
  const std::vector<Case> cases = {
      {"[transitions]\npicture = \"wipe_up\"\n",
       {},
       "intro.toml:2:11: transitions.picture: \"wipe_up\" is not one of wipe_instant, "
       "wipe_rows_up, wipe_rows_down, wipe_columns_left, wipe_columns_right, wipe_rows_inward, "
       "wipe_rows_outward, wipe_columns_inward, wipe_columns_outward, fade_in_picture, "
       "fade_out_animated (or a number 0 to 255)"},
      {"[scroller]\nband_y = 70000\n",
       {},
       "intro.toml:2:10: scroller.band_y: 70000 is out of range; it must be 0 to 65535"},
      {"[scroller]\nbandy = 7\n",
       {},
       "intro.toml:2:9: scroller.bandy: no such key in [scroller]; did you mean band_y?"},
      {"sript = \"s.txt\"\n", {}, "intro.toml:1:9: sript: no such key; did you mean script?"},
      {"[song]\nfile = \"s.mml\"\ntempo = 120\n",
       {{"s.mml", fixtures::text("C")}},
       "intro.toml:3:9: song.tempo: no such key in [song]"},
      // A setting given with a file that the file cannot meet is the setting's fault.
      {"[picture]\nfile = \"p.png\"\nreserve = [[0, 255]]\n",
       {{"p.png", true_colour_png}},
       "intro.toml:3:11: picture.reserve: p.png: every palette entry is reserved; the quantiser "
       "needs at least one for a picture that is not indexed"},
      {"[song]\nfile = \"s.mid\"\ntrack = 5\n",
       {{"s.mid", one_track_midi}},
       "intro.toml:3:9: song.track: s.mid: there is no track 5; the file has 1"},
      {"[song]\nfile = \"s.mid\"\ntrack = 2\n",
       {{"s.mid", two_tracks_midi}},
       "intro.toml:3:9: song.track: s.mid: track 2 has no notes"},
      {"[[cycle]]\nfirst = 3\n",
       {},
       "intro.toml:1:1: cycle[0].range: the range number (0..15) is needed"},
      {"script = \"s.txt\"\n",
       {{"s.txt", fixtures::text("ok\nsee \xe2\x82\xac here\n")}},
       "s.txt:2:5: '\xe2\x82\xac' (U+20AC) has no code page 437 character (manifest key "
       "script, intro.toml:1:10)"},
      {"[song]\nfile = \"s.mml\"\n",
       {{"s.mml", fixtures::text("T120 O4\n  C D Q\n")}},
       "s.mml:2:7: 'Q' is not a music-macro command (manifest key song.file, intro.toml:2:8)"},
      {"[song]\nfile = \"s.events\"\n",
       {{"s.events", fixtures::text("3 10 1 437\n3 16 0 9\n")}},
       "s.events:2:3: pitch 16 is out of range; it must be 0 to 15 (manifest key song.file, "
       "intro.toml:2:8)"},
      {"picture = \"p.png\"\n",
       {{"p.png", tiny_png}},
       "p.png: the picture is 32x20; it must be 320x200 (manifest key picture, intro.toml:1:11)"},
      {"picture = \"missing.png\"\n",
       {},
       "intro.toml:1:11: picture: missing.png: cannot be read: no such file"},
      {"[[fonts.custom]]\nnumber = 3\nfile = \"f.psf\"\n",
       {{"f.psf", fixtures::text("not a font")}},
       "f.psf: not a PSF font; a raw bitmap font needs its height (manifest key "
       "fonts.custom[0].file, intro.toml:3:8)"},
  };
  for (const Case& c : cases) EXPECT_EQ(build_error(c.manifest, c.files), c.expected) << c.manifest;
  // toml++ words its own syntax errors; the place is ours.
  EXPECT_EQ(build_error("[song\n").rfind("intro.toml:1:6: not valid TOML: ", 0), 0u);
}

}  // namespace
