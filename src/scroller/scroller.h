#pragma once
// The scroller: the script reader and its command language, the fonts, colour maps and glyphs,
// the scroll strip, the bouncing band and its compositing over the picture. Every operation
// works on the fields of the image in place and reaches the machine only through the bus.
//
// What the player does where an image or a script breaks a limit of the layout or the command
// language (all of it safe: nothing is read or written outside the script text, ParameterBuffer,
// the fonts, the tables, the strip, the buffers, the picture or video memory):
//
// - Script without "[END]": the bytes past the 7,000 of the script text read as an endless run
//   of "[END]", so the text ends where its bytes end, as if "[END]" followed it. A command cut
//   off there reads its missing characters from that run, and its trace text stops at the end
//   of the script text.
// - Parameter of more than four characters: it still runs to its ',' or ']', but only its first
//   five characters are kept in ParameterBuffer; its value is that of the leading digits among
//   them, in 16-bit arithmetic (so "123456" counts as 12345).
// - C command with a range index above 15: its parameters are read, nothing is stored.
// - P r past entry 255: the run stops at entry 255 (the DAC never wraps to entry 0). A count of
//   0 sets no entry.
// - Font number above 7: font 0 is set up (font_number keeps the value stored).
// - Zero selector for font numbers 0 to 2: custom font 0 (the font of font number 3).
// - A SystemFontSelectors value above 7: the video BIOS names no font for it and leaves ES:BP
//   as the caller set them, which would draw the glyphs from the interrupt vectors and the BIOS
//   data area; the scroller asks for selector 6, the ROM's 8x16 font, instead.
// - Glyph bytes are read through font_pointer; where it points into a custom font, bytes past
//   that font's 4,096 read as 0.
// - Pattern above 8 (T i, T g): the command is ignored whole: its parameters are read up to
//   the one that ends with ']' and dropped, so a colour list never scrolls past as text; the
//   colour map and the gradient stay as they are. A GradientLengths entry above 38
//   and a pattern value above 38 reach on into PaletteScratch (as the period table look-up
//   does, never past its 768 bytes); a ColourPatternOffsets entry is a 16-bit MainArea offset
//   whose 256 bytes wrap within the area's 64 KiB.
// - Band below the screen: only the band rows that lie on the screen (band_y + r below 200) are
//   composed and written; a band_y of 200 or more shows nothing but still waits for retrace.
// - Window: window_right above 320 counts as 320; an empty or reversed window paints nothing.
// - Scroll speed: a speed above 8 counts as 8; speeds 0 to 7 are used as they stand, and the
//   strip shift never moves more bytes than a row holds past the speed, whatever
//   row_move_words says. RowMoveWords is looked up at byte offset speed: with the listed table
//   speeds 5 and 6 find a 0 there, so the strip never moves (nor at speed 0) and the text
//   stands still for good; at 1 and 7 a character enters every 7 pixels, at 3 every 9.
// - glyph_height above 32 gives a top_margin of 0; glyph rows that would fall below glyph-area
//   row 31 (T v with a large margin, or a tall font) are not drawn, so band rows 0 and 33 stay
//   empty and every ColourMap index stays within its 256 entries.

#include <cstdint>
#include <span>
#include <string_view>

#include "hw/bus.h"
#include "image/intro_image.h"

namespace scroller {

// --- Script reader and command language

// What process_commands gives back instead of a character when it meets "[END]".
inline constexpr std::uint16_t end_marker = 0x100;

// The command letters, each list paired with its family's handler table in the same order.
inline constexpr std::string_view command_letters = "CMPTS";
inline constexpr std::string_view cycle_letters = "csdfl";
inline constexpr std::string_view palette_letters = "cr";
inline constexpr std::string_view text_letters = "fdscigwlrtbmv";
inline constexpr std::string_view screen_letters = "bw";

// Adds 1 to script_pos (16-bit) and returns the script byte there.
std::uint8_t next_script_char(const image::IntroImage& image, hw::Bus& bus);
// The byte the reader finds at `pos` of `script`: past its 7,000 bytes, "[END]" over and over.
std::uint8_t script_byte(std::span<const std::uint8_t, image::script_text_size> script,
                         std::uint16_t pos);
// The 0-based place of `letter` in `list`, or -1; NUL is never found.
int find_letter(std::uint8_t letter, std::string_view list);
// Reads one parameter into ParameterBuffer and returns its value.
std::uint16_t read_parameter(const image::IntroImage& image, hw::Bus& bus);
// The same, and whether it was its command's last: it ended with ']', which the handler's
// closing read takes.
struct Parameter {
  std::uint16_t value = 0;
  bool last = false;
};
Parameter read_command_parameter(const image::IntroImage& image, hw::Bus& bus);
// Reads and drops parameters up to the one that ends with ']' (none when `last` says the
// command's last one has been read already).
void drop_parameters(const image::IntroImage& image, hw::Bus& bus, bool last);
// The value of the decimal digits at the start of ParameterBuffer.
std::uint16_t parse_decimal(const image::IntroImage& image);
// The value of the decimal digits at the start of `text`, in 16-bit arithmetic.
std::uint16_t decimal_value(std::span<const std::uint8_t> text);
// The bytes of a command as its trace event gives them: from its '[' at `start` to `last`, the
// last byte read, cut at the end of the script text (a read that wrapped script_pos round past
// 0xFFFF goes to that end too).
std::span<const std::uint8_t> command_text(std::span<const std::uint8_t> script,
                                           std::uint16_t start, std::uint16_t last);
// Carries out every command that begins at `c` (the byte just read) and returns the character
// to show, or end_marker.
std::uint16_t process_commands(const image::IntroImage& image, hw::Bus& bus, std::uint8_t c);

// A family's handler: runs the command of `sub_letter` (for M the separator). Returns whether a
// command was carried out (false for a sub-letter not in the family's list).
using FamilyHandler = bool (*)(const image::IntroImage& image, hw::Bus& bus,
                               std::uint8_t sub_letter);

// --- Fonts, colour maps and glyphs

// font_pointer, glyph_height, top_margin and row_move_words from font_number, double_height and
// scroll_speed.
void setup_font(const image::IntroImage& image, hw::Bus& bus);
// The selector setup_font hands the video BIOS for a SystemFontSelectors value: the value
// itself, except that one the BIOS does not answer (above 7) becomes 6, the ROM's 8x16 font.
std::uint8_t bios_font_selector(std::uint8_t selector);
// The RowMoveWords entry setup_font takes for a scroll speed: the word at byte offset speed of
// the table, a speed above 8 counted as 8.
std::uint16_t row_move_words_for(const image::IntroImage& image, std::uint16_t speed);
// All of ColourMap from pattern p (0..8) and ColourGradient.
void build_colour_map(const image::IntroImage& image, hw::Bus& bus, std::uint8_t p);
// The 34 rows of GlyphColumn for character `ch` in the selected font and colours.
void render_glyph(const image::IntroImage& image, hw::Bus& bus, std::uint8_t ch);

// --- Strip, bounce and compositing

// Takes the next character when one is due, then shifts the strip left by the speed.
void scroller_update(const image::IntroImage& image, hw::Bus& bus);
// Moves the band by at most one row.
void bounce_step(const image::IntroImage& image, hw::Bus& bus);
// True when picture colour `p` equals one of the eight protected colours.
bool is_protected(const image::IntroImage& image, std::uint8_t p);
// Composes the band over the picture and writes it to the screen after wait_retrace.
void composite_and_present(const image::IntroImage& image, hw::Bus& bus);

// The scroll speed the strip moves by: scroll_speed, a speed above 8 counted as 8.
std::uint16_t effective_scroll_speed(const image::IntroImage& image);

}  // namespace scroller
