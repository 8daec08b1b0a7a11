#include "authoring/check_rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "authoring/font_glyphs.h"
#include "authoring/image_names.h"
#include "authoring/script_walk.h"
#include "image/intro_image.h"
#include "scroller/scroller.h"

namespace authoring {
namespace {

using image::IntroImage;

// An upper bound on passes over the script; script() stops sooner when a pass would start from a
// state already tried.
constexpr std::size_t most_passes = 3;
// Rows available to one glyph together with its top margin. A 16-row font in double height fills
// it exactly, leaving a margin of 0.
constexpr std::uint16_t glyph_area_rows = 32;
constexpr std::uint16_t lowest_moving_y_max = 167;  // band_y + 34 <= 200 at y_max - 1
// The band is 34 rows high and the screen 200, so 166 + 34 = 200 is the last position that shows
// all of it.
constexpr std::uint16_t lowest_band_y = 166;
constexpr std::size_t shown_sample = 12;  // characters quoted of what the player shows
constexpr std::uint8_t fade_out_animated = 10;
// Image offset of the RowMoveWords table. The speed itself is added as a byte offset, so the entry
// for speed 8 is at 0xA8C7 + 8 = 0xA8CF.
constexpr std::uint16_t row_move_words_at = 0xA8C7;
// Worked through, the rule gives 163 words at speed 2, 162 at speed 4 and 160 at speed 8.
constexpr std::string_view row_move_words_rule = "the strip moves (328 - speed) / 2 words a row";
constexpr std::size_t longest_quote = 40;  // characters of script text a message quotes

// Script text for a message, cut at 40 characters shown with "…", so a line stays readable.
std::string cut_quote(std::string_view text) {
  return quote(text, longest_quote);
}

// The ROM fonts a selector names, and their heights.
std::optional<std::uint16_t> rom_font_height(std::uint8_t selector) {
  switch (selector) {
    case 2:
      return 14;
    case 3:
      return 8;
    case 6:
      return 16;
    default:
      return std::nullopt;
  }
}

// A cycling range as the commands leave it: its first and last entries and its mode.
struct Range {
  std::uint8_t first = 0;
  std::uint8_t last = 0;
  std::uint8_t mode = 0;

  // Needed by the comparison of State, which decides whether another pass over the script can show
  // anything new.
  bool operator==(const Range&) const = default;
  // Mode 2 is the one that stands still; every other value counts as rotating, including values
  // outside the usual modes.
  bool on() const { return mode != 2; }
};

// The scroller state the limits depend on, as the commands leave it.
struct State {
  std::uint8_t font_number = 0;
  std::uint8_t double_height = 0;
  std::uint16_t top_margin = 0;
  std::uint16_t window_left = 0;
  std::uint16_t window_right = 0;
  std::uint16_t y_min = 0;
  std::uint16_t y_max = 0;
  std::uint8_t bounce_mode = 0;
  std::array<Range, image::cycle_range_count> ranges{};
  // Each entry's colour, or unknown_colour where it comes from bytes the run may have changed.
  std::array<std::int16_t, image::colour_map_size> colour_map{};

  // A field added to State takes part in this comparison at once, so a value that differs on each
  // pass makes script() use up its full number of passes.
  bool operator==(const State&) const = default;
};

constexpr std::int16_t unknown_colour = -1;

// How a character is drawn: no pixel at all, every pixel in colour 0, or some (or perhaps some)
// in another colour.
enum class Drawn { nothing, colour_0_only, colours };

// The text drawn while one colour map holds: the map the image starts with, or the one a colour
// command made.
struct MapSpell {
  std::optional<WalkCommand> command;         // nothing: the image's own map
  std::size_t tell_at = 0;                    // where its problem goes among the others
  std::optional<std::uint16_t> first_hidden;  // the first character drawn in colour 0 only
  bool shown = false;                         // a character drawn in another colour
};

class Checker {
 public:
  // The span must hold at least image::image_size bytes, since the image is laid over the copy
  // with that length. The copy keeps the checks independent of what the caller does with its own
  // buffer.
  explicit Checker(std::span<const std::uint8_t> bytes)
      : bytes_(bytes.begin(), bytes.end()),
        image_(IntroImage::Bytes(bytes_.data(), image::image_size), 0),
        walk_(image_) {}

  // The order matters: cycle_ranges() and start_values() fill state_, from which script() starts,
  // and start_values() marks the starting font as told before a command can select it. The list is
  // moved out at the end, so a Checker serves for one run.
  std::vector<Problem> run() {
    transitions();
    cycle_ranges();
    song();
    fonts();
    start_values();
    picture_palette();
    script();
    return std::move(problems_);
  }

 private:
  // --- where problems go

  void field(std::string name, std::size_t offset, std::string what, std::string rule,
             std::string instead) {
    Problem p;
    p.field = std::move(name);
    p.offset = offset;
    p.what = std::move(what);
    p.rule = std::move(rule);
    p.instead = std::move(instead);
    problems_.push_back(std::move(p));
  }
  void at_script(std::size_t offset, std::string text, std::string what, std::string rule,
                 std::string instead) {
    // A script fault is told once, however many passes meet it.
    if (!told_.emplace(offset, rule).second) return;
    problems_.push_back(script_problem(offset, std::move(text), std::move(what), std::move(rule),
                                       std::move(instead)));
  }
  Problem script_problem(std::size_t offset, std::string text, std::string what, std::string rule,
                         std::string instead) const {
    Problem p;
    p.in_script = true;
    p.offset = offset;
    const ScriptPlace place = script_place(walk_.script(), offset);
    p.line = place.line;
    p.column = place.column;
    p.text = cut_quote(text);
    p.what = std::move(what);
    p.rule = std::move(rule);
    p.instead = std::move(instead);
    return p;
  }
  void at_command(const WalkCommand& c, std::string what, std::string rule, std::string instead) {
    at_script(c.start, written(c), std::move(what), std::move(rule), std::move(instead));
  }
  // A command as its author wrote it: what the reader took, and when that did not end with ']',
  // on to the ']' that closes it as written.
  std::string written(const WalkCommand& c) const {
    std::string text = c.text(walk_.script());
    if (c.closing == ']') return text;
    const auto script = walk_.script();
    for (std::size_t i = c.last + 1u; i < script.size() && i <= c.last + shown_sample; ++i) {
      if (script[i] == '\n' || script[i] == '[') break;
      text.push_back(static_cast<char>(script[i]));
      if (script[i] == ']') break;
    }
    return text;
  }

  // --- the image's settings

  void transitions() {
    struct Setting {
      const char* name;
      std::uint16_t offset;
      std::uint8_t value;
      const std::vector<std::string_view>& names;
      const char* instead;
    };
    const Setting settings[] = {
        {"start_transition", 0x61A2, image_.start_transition(), start_transition_names(),
         "the player runs start_none instead"},
        {"picture_transition", 0x61A3, image_.picture_transition(), picture_transition_names(),
         "the player runs wipe_instant instead"},
        {"exit_transition", 0x61A4, image_.exit_transition(), picture_transition_names(),
         "the player runs wipe_instant instead"},
    };
    for (const Setting& s : settings) {
      // The list of names is also the list of valid values: with 11 names, 0..10 pass and 11 is
      // reported. The picture and exit transitions share one list.
      if (s.value < s.names.size()) continue;
      field(s.name, s.offset, fmt::format("is {}", s.value),
            fmt::format("it must be 0..{}", s.names.size() - 1), s.instead);
    }
    // This is a valid number in the list, so the loop above lets it through; it is wrong only for
    // the picture's entrance, and the exit transition is not tested for it.
    if (image_.picture_transition() == fade_out_animated) {
      field("picture_transition", 0x61A3, "is 10 (fade_out_animated) at start-up",
            "the start-up transition brings the picture on the screen; 10 only darkens it",
            "the picture is never copied to the screen, and the DAC stays black until a palette "
            "command lights it");
    }
  }

  // --- the cycling ranges

  // A range on whose first and last entries are equal: the period loop goes once round the
  // whole circle, so the other 255 entries rotate.
  static bool swims(const Range& r) { return r.on() && r.first == r.last; }
  static std::string swims_what(std::size_t r, const Range& range) {
    return fmt::format("range {} is on with first and last both {}", r, range.first);
  }
  static constexpr std::string_view swims_rule =
      "a range that rotates runs from its first entry to another last one";
  static std::string swims_instead(const Range& range) {
    return fmt::format(
        "the player keeps entry {} and rotates the other 255: the whole palette swims",
        range.first);
  }

  void cycle_ranges() {
    for (std::size_t r = 0; r < image::cycle_range_count; ++r) {
      const image::CycleRange range = image_.cycle_range(r);
      // Stored even when nothing is wrong, because a later C d, C f or C l changes one field and
      // is judged together with the other two.
      state_.ranges[r] = {range.first, range.last, range.mode};
      if (!swims(state_.ranges[r])) continue;
      field(fmt::format("cycle_first and cycle_last of range {}", r), 0x61A6 + r,
            fmt::format("are both {} and the range is on (mode {})", state_.ranges[r].first,
                        state_.ranges[r].mode),
            std::string(swims_rule), swims_instead(state_.ranges[r]));
    }
  }

  void song() {
    const std::uint16_t count = image_.song_event_count();
    if (count > image::max_note_events) {
      field("event_count", 0x6521, fmt::format("is {}", count),
            fmt::format("the song area holds at most {} events", image::max_note_events),
            fmt::format("the player plays the {} events in the area", image::max_note_events));
    }
    // A count too large has been reported above; the cap keeps the loop inside the song area, so
    // the events that do exist are still checked.
    const std::size_t events = std::min<std::size_t>(count, image::max_note_events);
    for (std::size_t k = 0; k < events; ++k) {
      const image::NoteEvent e = image_.note_event(k);
      // An event takes four bytes: octave, articulation, then the duration at + 2. Event 3 starts
      // at 0x6531 + 12 = 0x653D.
      const std::size_t at = 0x6531 + 4 * k;
      if (e.octave > 8) {
        field(fmt::format("octave of song event {}", k), at, fmt::format("is {}", e.octave.get()),
              "an octave is 0..8", "the player makes the event a rest");
      }
      if (e.articulation() > 10) {
        field(fmt::format("articulation of song event {}", k), at + 1,
              fmt::format("is {}", e.articulation()), "an articulation is 0..10",
              "the player takes 10: the note sounds for one tick");
      }
      if (e.duration >= 12'288) {
        field(fmt::format("duration of song event {}", k), at + 2,
              fmt::format("is {}", e.duration.get()), "a duration is below 12,288 (255 ticks)",
              "the player makes it 255 ticks");
      }
    }
    // Tests the switch as stored in the image; an M command that turns the music on over an empty
    // song is caught in meaning().
    if (image_.music_switch() != 0 && count == 0) {
      field("music_switch", 0x64FD,
            fmt::format("is {} (on) with an empty song", image_.music_switch().get()),
            "a song that plays has at least one event", "the player stays silent");
    }
  }

  std::uint16_t height_of(std::uint8_t font) const {
    // A font number out of range gets the height of font 0, matching the player's fallback, so the
    // array is not read past its end.
    return image_.font_heights()[font < image::font_number_count ? font : 0];
  }

  void fonts() {
    // Checked for all three ROM fonts whether or not they are selected. selected_font() therefore
    // tests a custom font's height only from font 3 on.
    for (std::uint8_t n = 0; n < 3; ++n) {
      const auto selector = static_cast<std::uint8_t>(image_.system_font_selectors()[n]);
      if (selector == 0) {
        field(fmt::format("SystemFontSelectors[{}]", n), 0xA8B7 + 2u * n, "is 0",
              "fonts 0..2 are ROM fonts; selector 0 (a custom font) is for fonts 3..7",
              "the player uses custom font 0, the font of font number 3");
      }
    }
  }

  // Problems of a font when it is selected: at the script command that selects it, or as the
  // start value. `report` takes the field at fault, its offset, what is wrong with it as a field
  // ("is 0") and as a font ("font 4 is 0 rows high"), the rule and what the player does.
  template <typename Report>
  void selected_font(std::uint8_t font, std::uint8_t double_height, Report&& report) {
    const std::uint8_t n = font < image::font_number_count ? font : 0;
    // Each font is examined once plain and once doubled, and the first place that selects it gets
    // the report. A font already faulty as the start value is not told again at a T f that selects
    // it with the same doubling.
    if (fonts_told_.contains({n, double_height != 0})) return;
    fonts_told_.insert({n, double_height != 0});
    const std::uint16_t height = image_.font_heights()[n];
    const auto selector = static_cast<std::uint8_t>(image_.system_font_selectors()[n]);
    // Doubling is applied before the limit: 16 rows become 32 and pass, 17 become 34 and are
    // reported although 17 alone would fit.
    const unsigned glyph_height = height * (double_height != 0 ? 2u : 1u);
    const std::string heights = fmt::format("FontHeights[{}]", n);
    const std::size_t height_at = 0xA8A7 + 2u * n;
    if (height == 0 || glyph_height > glyph_area_rows) {
      const std::string doubled =
          double_height != 0 ? fmt::format(", {} in double height", glyph_height) : "";
      report(heights, height_at, fmt::format("is {}{}", height, doubled),
             fmt::format("font {} is {} rows high{}", n, height, doubled),
             "a glyph is 1 to 32 rows high, after doubling",
             height == 0 ? "the player draws nothing"
                         : "the player leaves out the rows below the glyph area");
    }
    // A custom font's storage is 256 glyphs of 16 rows, 4,096 bytes. This is separate from the
    // limit above: 20 rows fit the glyph area undoubled but need 5,120 bytes.
    if (selector == 0 && n >= 3 && height > 16) {
      report(heights, height_at, fmt::format("is {} for a custom font", height),
             fmt::format("custom font {} is {} rows high", n, height),
             "a custom font holds 256 glyphs of at most 16 rows",
             "the player reads the bytes past the font's 4,096 as 0");
    }
    if (selector != 0) {
      const std::string selectors = fmt::format("SystemFontSelectors[{}]", n);
      const std::size_t selector_at = 0xA8B7 + 2u * n;
      // The selector is first mapped to the one the player asks for. When the two differ, the
      // report names the stored value, while the height comparison further down uses the font
      // really taken.
      const std::uint8_t asked = scroller::bios_font_selector(selector);
      const std::optional<std::uint16_t> rom = rom_font_height(asked);
      if (asked != selector) {
        report(selectors, selector_at, fmt::format("is {}", selector),
               fmt::format("font {} has selector {}", n, selector),
               "a ROM font is selector 3 (8x8), 2 (8x14) or 6 (8x16)",
               "the video BIOS names no font for it; the player takes the ROM's 8x16 font");
      }
      if (!rom) {
        report(selectors, selector_at, fmt::format("is {}", selector),
               fmt::format("font {} has selector {}", n, selector),
               "a ROM font is selector 3 (8x8), 2 (8x14) or 6 (8x16)",
               "the player draws whatever the video BIOS answers for it");
      } else if (*rom != height && height != 0 && height <= glyph_area_rows) {
        report(heights, height_at,
               fmt::format("is {}, but its ROM font (selector {}) is {} rows high", height, asked,
                           *rom),
               fmt::format("font {} is {} rows high, but its ROM font (selector {}) is {}", n,
                           height, asked, *rom),
               "a ROM font's height is its own", "the player draws the glyphs out of step");
      }
    }
  }

  void start_values() {
    state_.font_number = image_.font_number();
    state_.double_height = image_.double_height();
    state_.window_left = image_.window_left();
    state_.window_right = image_.window_right();
    state_.y_min = image_.y_min();
    state_.y_max = image_.y_max();
    state_.bounce_mode = image_.bounce_mode();
    state_.top_margin = centred_margin();
    std::ranges::copy(image_.colour_map(), state_.colour_map.begin());
    if (state_.font_number >= image::font_number_count) {
      field("font_number", 0x8D30, fmt::format("is {}", state_.font_number), "it must be 0..7",
            "the player sets up font 0");
    }
    selected_font(state_.font_number, state_.double_height,
                  [&](std::string name, std::size_t at, std::string what, std::string,
                      std::string rule, std::string instead) {
                    field(std::move(name), at, std::move(what), std::move(rule),
                          std::move(instead));
                  });
    const std::uint16_t speed = image_.scroll_speed();
    if (speed != 2 && speed != 4 && speed != 8) {
      field("scroll_speed", 0x8D28, fmt::format("is {}", speed), "it must be 2, 4 or 8",
            speed_instead(speed));
    } else if (!moves(speed)) {
      field(fmt::format("RowMoveWords at speed {}", speed), row_move_words_at + speed, "is 0",
            std::string(row_move_words_rule), "the text never moves");
    }
    if (window_broken(state_)) {
      field("window_left..window_right", 0x8C23,
            fmt::format("is {}..{}", state_.window_left, state_.window_right),
            "0 <= window_left < window_right <= 320", window_instead(state_));
    }
    const std::uint16_t band_y = image_.band_y();
    if (band_y > lowest_band_y) {
      field("band_y", 0x8C1D, fmt::format("is {}", band_y),
            "the band's 34 rows must lie on the screen: band_y at most 166",
            "the player shows only the band's rows on the screen");
    }
    if (moving(state_) && state_.y_max > lowest_moving_y_max) {
      field("y_max", 0x8C21, fmt::format("is {} and the band moves", state_.y_max),
            "a moving band needs y_max at most 167 to stay on the screen",
            "the player shows only the band's rows on the screen");
    }
    if (band_y == 0 && moving(state_) && state_.bounce_mode != 0) {
      field("band_y", 0x8C1D, "is 0 and the band moves up",
            "a band that moves up needs band_y at least 1",
            "the band wraps below the screen and shows nothing until it comes back");
    }
  }

  // --- the scroll speed

  // Whether the strip moves at `speed`: a speed of 0 stands, and so does one whose RowMoveWords
  // entry is 0 (the shift moves no bytes).
  bool moves(std::uint16_t speed) const {
    return speed != 0 && scroller::row_move_words_for(image_, speed) != 0;
  }
  // What the player does at a speed off the list.
  std::string speed_instead(std::uint16_t speed) const {
    // Also keeps a speed of 0 away from the division below.
    if (!moves(speed)) {
      return speed == 0
                 ? "the text stands still"
                 : fmt::format("the text never moves: RowMoveWords gives 0 words a row at speed {}",
                               std::min<std::uint16_t>(speed, 8));
    }
    if (speed > 8) return "the player scrolls 8 pixels a frame";
    // A character enters once the strip has moved 7 pixels or more since the last.
    const unsigned apart = (7u + speed - 1u) / speed * speed;
    return fmt::format("a character enters every {} pixels, not every 8", apart);
  }

  // --- the picture palette

  void picture_palette() {
    static constexpr std::array<std::string_view, 3> names{"red", "green", "blue"};
    const auto palette = image_.picture_palette();
    const auto above = [](std::uint8_t v) { return v > 63; };
    const auto count = std::ranges::count_if(palette, above);
    if (count == 0) return;
    const auto first =
        static_cast<std::size_t>(std::ranges::find_if(palette, above) - palette.begin());
    const bool fade_in = image_.picture_transition() == 9 || image_.exit_transition() == 9;
    // The whole palette yields one Problem, placed at the first component above 63, with the total
    // in its text. Components lie three to an entry: index 7 is entry 7 / 3 = 2, component 7 % 3 =
    // 1, green.
    field(fmt::format("picture palette entry {}", first / 3),
          image::area_base(image::Area::picture) + 0x000A + first,
          count == 1 ? fmt::format("{} is {}", names[first % 3], palette[first])
                     : fmt::format("{} is {}; {} components in all are above 63", names[first % 3],
                                   palette[first], count),
          "a palette component is 0..63",
          fade_in ? "the DAC keeps the low six bits; after the fade-in such a component shows 0"
                  : "the DAC keeps the low six bits");
  }

  // --- the script

  static bool moving(const State& s) { return s.bounce_mode != 4; }
  // Both ends are unsigned, so the "0 <=" of the rule needs no test. An empty window, such as
  // 100..100, counts as broken.
  static bool window_broken(const State& s) {
    return s.window_left >= s.window_right || s.window_right > 320;
  }
  static std::string window_instead(const State& s) {
    // Counting the right edge as 320 leaves something to paint only if the left edge is below 320:
    // 10..400 becomes 10..320, but 320..400 becomes empty and falls through to the last line.
    if (s.window_right > 320 && s.window_left < 320) return "the player counts window_right as 320";
    return "the player paints no text";
  }
  std::uint16_t glyph_height(const State& s) const {
    return static_cast<std::uint16_t>(height_of(s.font_number) * (s.double_height != 0 ? 2 : 1));
  }
  std::uint16_t centred_margin() const {
    const std::uint16_t h = glyph_height(state_);
    // A 14-row glyph gets (32 - 14) / 2 = 9 rows above it, an 8-row one 12. The test comes first
    // because the unsigned subtraction would wrap for a glyph higher than the area.
    return h > glyph_area_rows ? 0 : static_cast<std::uint16_t>((glyph_area_rows - h) / 2);
  }

  // The bytes the player shows from `offset` on, as far as the next command, the line's end or
  // a dozen.
  std::string shows_from(std::size_t offset) const {
    std::string out;
    const auto script = walk_.script();
    for (std::size_t i = offset; i < script.size() && out.size() < shown_sample; ++i) {
      if ((script[i] == '[' || script[i] == '\n') && !out.empty()) break;
      out.push_back(static_cast<char>(script[i]));
    }
    return out;
  }

  void oddity(const WalkOddity& o) {
    const auto script = walk_.script();
    const std::size_t end = std::min<std::size_t>(o.shown_at, script.size());
    const std::string text(
        script.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(o.start, end)),
        script.begin() + static_cast<std::ptrdiff_t>(end));
    const std::string shown = shows_from(o.shown_at);
    switch (o.kind) {
      case WalkOddity::unknown_letter:
        at_script(o.start, text + shown,
                  fmt::format("'{}' is not a command letter", printable(shown.substr(0, 1))),
                  "a command is '[' and one of C M P T S; '[[' shows '['",
                  fmt::format("the player drops the '[' and shows \"{}\"", cut_quote(shown)));
        return;
      case WalkOddity::unknown_sub_letter: {
        static const std::string_view lists[] = {"csdfl", "", "cr", "fdscigwlrtbmv", "bw"};
        const std::size_t family = std::string_view("CMPTS").find(text[1]);
        at_script(o.start, text + shown,
                  fmt::format("'{}' is not a {} command", printable(text.substr(2)), text[1]),
                  fmt::format("the {} commands are {}", text[1], lists[family]),
                  fmt::format("the player drops \"{}\" and shows \"{}\"", printable(text),
                              cut_quote(shown)));
        return;
      }
      case WalkOddity::partial_end:
        at_script(o.start, text + shows_from(o.shown_at),
                  fmt::format("\"{}\" is an end marker cut short", printable(text)),
                  "the end marker is \"[END]\"",
                  fmt::format("the player drops \"{}\" and shows \"{}\"", printable(text),
                              cut_quote(shows_from(o.shown_at))));
        return;
    }
  }

  // A T i or T g whose pattern the player has not: it reads its parameters and drops them.
  bool ignored_pattern(const WalkCommand& c) const {
    return c.family == 'T' && (c.sub_letter == 'i' || c.sub_letter == 'g') &&
           value(c, 0) >= image::colour_pattern_count;
  }

  // Faults of a command's form: its separator, its parameters and its closing ']'.
  void form(const WalkCommand& c) {
    static constexpr std::array<std::string_view, 8> ordinal{
        "first", "second", "third", "fourth", "fifth", "sixth", "seventh", "eighth"};
    const auto nth = [&](std::size_t k) {
      return k < ordinal.size() ? std::string(ordinal[k]) : fmt::format("parameter {}", k + 1);
    };
    if (c.separator != ',') {
      at_command(c,
                 fmt::format("the separator is '{}'",
                             printable(std::string(1, static_cast<char>(c.separator)))),
                 "a command letter is followed by ','", "the player skips it as it would ','");
    }
    for (std::size_t k = 0; k < c.parameters.size(); ++k) {
      const WalkParameter& p = c.parameters[k];
      const char first = p.text.empty() ? '\0' : p.text[0];
      if (first == ',' || first == ']') {
        at_command(c, fmt::format("the {} parameter is missing", nth(k)),
                   "a command has all its parameters",
                   fmt::format("the player reads it as 0, taking \"{}\" up to the next ',' or ']'",
                               cut_quote(p.text)));
        continue;
      }
      // The parameters after a pattern the player has not are dropped whatever they hold.
      if (k > 0 && ignored_pattern(c)) continue;
      if (p.text.size() > 4) {
        at_command(c,
                   fmt::format("the {} parameter \"{}\" has {} characters", nth(k),
                               cut_quote(p.text), p.text.size()),
                   "a parameter has at most four characters",
                   fmt::format("the player keeps its first five characters and reads {}", p.value));
      } else if (p.text.find_first_not_of("0123456789") != std::string::npos) {
        at_command(
            c, fmt::format("the {} parameter \"{}\" is not a number", nth(k), cut_quote(p.text)),
            "a parameter is decimal digits", fmt::format("the player reads {}", p.value));
      }
    }
    const bool missing =
        std::any_of(c.parameters.begin(), c.parameters.end(), [](const WalkParameter& p) {
          return !p.text.empty() && (p.text[0] == ',' || p.text[0] == ']');
        });
    // A missing parameter's swallowed text ends the command where it ends; that is its fault.
    if (!missing && !c.parameters.empty() && c.parameters.back().terminator == ',') {
      at_command(c, "there are more parameters than the command takes",
                 "the last parameter ends with ']'",
                 fmt::format("the player drops \"{}\" and shows \"{}\"",
                             printable(std::string(1, static_cast<char>(c.closing))),
                             cut_quote(shows_from(static_cast<std::size_t>(c.closing_at) + 1))));
    }
  }

  std::uint16_t value(const WalkCommand& c, std::size_t k) const {
    // A parameter the command does not have reads as 0, so callers can ask for any index.
    return k < c.parameters.size() ? c.parameters[k].value : 0;
  }

  // A command's limits, and the state it leaves.
  void meaning(const WalkCommand& c) {
    const auto letter = static_cast<char>(c.sub_letter);
    switch (c.family) {
      case 'C':
        // The return matters: cycle() indexes state_.ranges with this value unchecked, and the
        // player changes nothing either, so state_ has to stay as it was.
        if (value(c, 0) > 15) {
          at_command(c, fmt::format("range {}", value(c, 0)), "a cycling range is 0..15",
                     "the player reads the parameters and changes nothing");
          return;
        }
        cycle(c, letter);
        return;
      case 'M':
        // Only the low byte counts as the switch: 256 leaves the music off and is not reported,
        // 257 turns it on.
        if (value(c, 0) % 256 != 0 && image_.song_event_count() == 0) {
          at_command(c, "the music is switched on with an empty song",
                     "a song that plays has at least one event", "the player stays silent");
        }
        return;
      case 'P':
        palette(c, letter);
        return;
      case 'T':
        text(c, letter);
        return;
      default:
        return;
    }
  }

  // The range fields a C command sets (its range is 0..15).
  void cycle(const WalkCommand& c, char letter) {
    Range& r = state_.ranges[value(c, 0)];
    // The fields are bytes, so a larger parameter is stored as its low byte: 300 becomes 44. The
    // swims() test therefore sees what the player holds.
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(value(c, k)); };
    switch (letter) {
      case 'c':
        r = {byte(1), byte(2), byte(3)};
        return;
      case 'd':
        r.mode = byte(1);
        return;
      case 'f':
        r.first = byte(1);
        return;
      case 'l':
        r.last = byte(1);
        return;
      // C s ends here: a range's speed has no part in the limits, so State does not carry it.
      default:
        return;
    }
  }

  void palette(const WalkCommand& c, char letter) {
    const std::uint16_t i = value(c, 0);
    if (i > 255) {
      at_command(c, fmt::format("DAC entry {}", i), "a DAC entry is 0..255",
                 fmt::format("the player takes entry {}", i % 256));
    }
    if (letter == 'c') {
      static constexpr std::array<std::string_view, 3> names{"red", "green", "blue"};
      for (std::size_t k = 1; k <= 3; ++k) {
        // Of 70 the DAC keeps 70 % 64 = 6. The message first takes the value modulo 256, as the
        // player stores a byte.
        if (value(c, k) > 63) {
          at_command(c, fmt::format("{} is {}", names[k - 1], value(c, k)),
                     "a DAC component is 0..63",
                     fmt::format("the DAC keeps the low six bits: {}", value(c, k) % 256 % 64));
        }
      }
      return;
    }
    const std::uint16_t n = value(c, 1);
    if (n == 0) {
      at_command(c, "the count is 0", "P r restores at least one entry",
                 "the player sets no entry");
    } else if (i % 256 + n > 256) {
      at_command(c, fmt::format("entries {}..{}", i % 256, i % 256 + n - 1),
                 "P r stays within entries 0..255", "the player stops at entry 255");
    }
  }

  void text(const WalkCommand& c, char letter) {
    const std::uint16_t n = value(c, 0);
    const auto font_report = [&](std::string, std::size_t, std::string, std::string what,
                                 std::string rule, std::string instead) {
      at_command(c, std::move(what), std::move(rule), std::move(instead));
    };
    switch (letter) {
      case 'f':
        if (n > 7) {
          at_command(c, fmt::format("the font number is {}", n), "T f takes a font number 0..7",
                     n % 256 > 7 ? std::string("the player sets up font 0")
                                 : fmt::format("the player takes {}, its low byte", n % 256));
        }
        state_.font_number = static_cast<std::uint8_t>(n);
        state_.top_margin = centred_margin();
        selected_font(state_.font_number, state_.double_height, font_report);
        return;
      case 'd':
        state_.double_height = static_cast<std::uint8_t>(n);
        state_.top_margin = centred_margin();
        selected_font(state_.font_number, state_.double_height, font_report);
        return;
      case 's': {
        auto speed = static_cast<std::uint16_t>(2 * (n + 1));
        if (speed == 6) speed = 8;
        if (n > 3) {
          at_command(c, fmt::format("the speed is {}", n), "T s takes a speed 0..3",
                     // The speed the player makes of n is its own; the author wrote n.
                     !moves(speed) ? speed_instead(speed)
                                   : std::string("the player scrolls 8 pixels a frame, as at 2 "
                                                 "and 3"));
        } else if (!moves(speed)) {
          at_command(c, fmt::format("RowMoveWords at speed {} is 0", speed),
                     std::string(row_move_words_rule), "the text never moves");
        }
        state_.top_margin = centred_margin();
        return;
      }
      case 'c':
        state_.colour_map.fill(static_cast<std::int16_t>(n % 256));
        new_map(c);
        return;
      case 'i':
      case 'g':
        if (ignored_pattern(c)) {
          at_command(c, fmt::format("the pattern is {}", n), "a colour pattern is 0..8",
                     "the player reads its parameters up to its ']' and changes nothing");
          return;
        }
        pattern_map(c, letter);
        new_map(c);
        return;
      case 'w':
        state_.bounce_mode = static_cast<std::uint8_t>(
            n % 256 == 3 ? (state_.bounce_mode % 2 == 0 ? 1 : 0) : n % 256);
        return;
      case 'l':
        state_.window_left = n;
        return;
      case 'r':
        state_.window_right = n;
        return;
      case 't':
        state_.y_min = n;
        return;
      case 'b':
        state_.y_max = n;
        return;
      case 'v':
        state_.top_margin = n;
        if (n + glyph_height(state_) > glyph_area_rows) {
          at_command(
              c, fmt::format("a top margin of {} with a glyph of {} rows", n, glyph_height(state_)),
              "top margin + glyph height is at most 32",
              "the player leaves out the glyph rows below the glyph area");
        }
        return;
      default:
        return;
    }
  }

  // --- the colours of the text

  // The colour map T i or T g builds (its pattern is 0..8): each entry the gradient entry its
  // pattern value names, through the image's own pattern offsets and bytes. The command writes
  // the gradient's first entries; the rest of PaletteScratch holds what the fades left there.
  void pattern_map(const WalkCommand& c, char letter) {
    const std::uint16_t p = value(c, 0);
    const std::size_t length = image_.gradient_lengths()[p];
    std::array<std::int16_t, image::palette_size> gradient{};
    gradient.fill(unknown_colour);
    if (letter == 'i') {
      for (std::size_t k = 0; k <= length; ++k) {
        gradient[k] = static_cast<std::int16_t>((value(c, 1) + k) % 256);
      }
    } else {
      for (std::size_t k = 0; k < length; ++k) {
        gradient[k] = static_cast<std::int16_t>(value(c, 1 + k) % 256);
      }
    }
    const std::uint16_t offset = image_.colour_pattern_offsets()[p];
    const auto main = image_.area_bytes(image::Area::main, 0, 0x10000);
    for (std::size_t i = 0; i < state_.colour_map.size(); ++i) {
      state_.colour_map[i] = gradient[main[(offset + i) & 0xFFFF]];
    }
  }

  // The text from here on is drawn in the map command `c` has made.
  void new_map(const WalkCommand& c) {
    spell_ = c.start;
    spells_.try_emplace(c.start, MapSpell{c, problems_.size(), std::nullopt, false});
  }

  // How character `code` is drawn in the font and the colour map of the moment, as render_glyph
  // draws it: glyph row j in colour map row top_margin + j, none below the glyph area.
  Drawn drawn(std::uint8_t code) const {
    const auto font = static_cast<std::uint8_t>(state_.font_number > 7 ? 0 : state_.font_number);
    const std::optional<std::vector<std::uint8_t>> rows = glyph_rows(image_, font, code);
    if (!rows) return Drawn::colours;  // glyphs not known may show
    const bool doubled = state_.double_height != 0;
    const std::size_t height = rows->size() * (doubled ? 2 : 1);
    const std::size_t margin = state_.top_margin;
    const std::size_t lines =
        margin < glyph_area_rows ? std::min(height, glyph_area_rows - margin) : 0;
    bool pixel = false;
    for (std::size_t j = 0; j < lines; ++j) {
      const std::uint8_t bits = (*rows)[doubled ? j / 2 : j];
      for (std::size_t x = 0; x < 8; ++x) {
        if ((bits & (0x80 >> x)) == 0) continue;
        pixel = true;
        if (state_.colour_map[8 * (margin + j) + x] != 0) return Drawn::colours;
      }
    }
    return pixel ? Drawn::colour_0_only : Drawn::nothing;
  }

  // Notes how the character of a step is drawn in the map that holds; the end marker draws a
  // space.
  void text_colour(const WalkStep& step) {
    const auto code = static_cast<std::uint8_t>(step.shown == walk_end_marker ? ' ' : step.shown);
    const Drawn d = drawn(code);
    if (d == Drawn::nothing) return;
    MapSpell& spell = spells_.try_emplace(spell_, MapSpell{}).first->second;
    if (d == Drawn::colours) {
      spell.shown = true;
    } else if (!spell.first_hidden) {
      spell.first_hidden = step.shown_at;
      if (!spell.command) spell.tell_at = problems_.size();
    }
  }

  // A colour map under which every character the script draws is drawn in colour 0 only: at
  // the command that made it, or at the first such character for the image's own map.
  void hidden_text() {
    std::vector<std::pair<std::size_t, Problem>> found;
    for (const auto& [at, spell] : spells_) {
      if (spell.shown || !spell.first_hidden) continue;
      const std::string what = "the text is drawn in colour 0 only, which never shows";
      const std::string rule =
          "colour 0 is transparent: a glyph's pixels need colour map entries other than 0";
      const std::string hidden = cut_quote(shows_from(*spell.first_hidden));
      if (spell.command) {
        found.emplace_back(
            spell.tell_at,
            script_problem(spell.command->start, written(*spell.command), what, rule,
                           fmt::format("the text after it, from \"{}\" on, shows nothing until "
                                       "another T c, T i or T g colours it",
                                       hidden)));
      } else {
        found.emplace_back(
            spell.tell_at,
            script_problem(*spell.first_hidden, shows_from(*spell.first_hidden), what, rule,
                           "the image's own colour map is 0 wherever the glyphs have pixels: the "
                           "player shows only the picture until a T c, T i or T g colours the "
                           "text"));
      }
    }
    // Each in its place among the others, the later places first so the earlier stay put.
    std::ranges::stable_sort(found, std::greater<>{}, [](const auto& f) { return f.first; });
    for (auto& [at, problem] : found) {
      problems_.insert(problems_.begin() + static_cast<std::ptrdiff_t>(at), std::move(problem));
    }
  }

  // The limits that hold at every frame, after the commands that stand together.
  void after_step(const WalkStep& step) {
    const WalkCommand* window = nullptr;
    const WalkCommand* band = nullptr;
    std::array<const WalkCommand*, image::cycle_range_count> ranges{};
    for (const WalkCommand& c : step.commands) {
      // Keeps the last command that touched each range, so the report points at the one that
      // completed the state. C s is left out because it cannot make a range swim, and range
      // numbers above the array were told in meaning().
      if (c.family == 'C' && c.sub_letter != 's' && value(c, 0) < ranges.size()) {
        ranges[value(c, 0)] = &c;
      }
      if (c.family != 'T') continue;
      if (c.sub_letter == 'l' || c.sub_letter == 'r') window = &c;
      if (c.sub_letter == 'b' || c.sub_letter == 't' || c.sub_letter == 'w') band = &c;
    }
    for (std::size_t r = 0; r < ranges.size(); ++r) {
      // Ranges no command touched in this step are skipped; otherwise a range wrong from the start
      // would be blamed on the script again and again.
      if (ranges[r] != nullptr && swims(state_.ranges[r])) {
        at_command(*ranges[r], swims_what(r, state_.ranges[r]), std::string(swims_rule),
                   swims_instead(state_.ranges[r]));
      }
    }
    if (window != nullptr && window_broken(state_)) {
      at_command(*window,
                 fmt::format("the window is {}..{}", state_.window_left, state_.window_right),
                 "0 <= window_left < window_right <= 320 at every frame", window_instead(state_));
    }
    if (band != nullptr && moving(state_) && state_.y_max > lowest_moving_y_max) {
      at_command(*band, fmt::format("y_max is {} and the band moves", state_.y_max),
                 "a moving band needs y_max at most 167 to stay on the screen",
                 "the player shows only the band's rows on the screen");
    }
  }

  // A character the script shows whose glyph has no pixels in the font it is drawn in. The
  // spaces of code page 437 (20h, FFh) are meant to be blank, and 0 is what fills an unused
  // script. Told once a character and font.
  void blank_glyph(const WalkStep& step) {
    if (step.shown == walk_end_marker || step.shown == ' ' || step.shown == 0xFF ||
        step.shown == 0) {
      return;
    }
    const auto code = static_cast<std::uint8_t>(step.shown);
    const auto font = static_cast<std::uint8_t>(state_.font_number > 7 ? 0 : state_.font_number);
    if (glyph_blank(image_, font, code) != true) return;
    if (!blank_glyphs_told_.emplace(code, font).second) return;
    at_script(step.shown_at, std::string(1, static_cast<char>(code)),
              fmt::format("character {:02X}h ({}) is blank in font {}", code,
                          script_character(code), font),
              "a character the script shows has pixels in its font",
              "the player draws an empty cell");
  }

  void script() {
    std::uint16_t pos = image_.script_pos();
    bool ended = false;
    std::vector<State> pass_starts{state_};
    for (std::size_t pass = 0; pass < most_passes; ++pass) {
      for (std::size_t steps = 0;; ++steps) {
        const WalkStep step = walk_.step(pos);
        for (const WalkOddity& o : step.oddities) oddity(o);
        for (const WalkCommand& c : step.commands) {
          form(c);
          meaning(c);
        }
        after_step(step);
        blank_glyph(step);
        text_colour(step);
        if (step.shown == walk_end_marker) {
          if (step.shown_at < image::script_text_size) ended = true;  // not the bytes past it
          pos = 0xFFFF;
          break;
        }
        if (steps > 4 * image::script_text_size) break;  // the walk always ends; a guard
      }
      if (std::find(pass_starts.begin(), pass_starts.end(), state_) != pass_starts.end()) break;
      pass_starts.push_back(state_);
    }
    hidden_text();
    if (!ended) {
      field("script text", 0x8D4A, "has no \"[END]\" the reader reaches",
            "the script ends with \"[END]\" within its 7,000 bytes",
            "the player ends the text where its bytes end, as if \"[END]\" followed");
    }
  }

  std::vector<std::uint8_t> bytes_;
  IntroImage image_;
  ScriptWalk walk_;
  State state_;
  std::vector<Problem> problems_;
  std::set<std::pair<std::size_t, std::string>> told_;
  std::set<std::pair<std::uint8_t, bool>> fonts_told_;
  std::set<std::pair<std::uint8_t, std::uint8_t>> blank_glyphs_told_;  // character, font
  // The colour maps the text is drawn in, by the offset of the command that made each; the
  // image's own under image_map.
  static constexpr std::size_t image_map = SIZE_MAX;
  std::map<std::size_t, MapSpell> spells_;
  std::size_t spell_ = image_map;
};

}  // namespace

std::string Problem::message() const {
  std::string place;
  if (in_script) {
    place = fmt::format("script line {}, column {}: {}", line, column, text);
  } else {
    // A field's offset is in the image; its place is named by the area that holds it.
    const auto base = [](image::Area a) { return std::size_t{image::area_base(a)}; };
    // The tests go from the highest area down and rely on the picture area lying above the font
    // bank; the other way round, a picture offset would be named as one of the font bank.
    const auto [area, from] = offset >= base(image::Area::picture)
                                  ? std::pair{"PictureArea", base(image::Area::picture)}
                              : offset >= base(image::Area::font_bank)
                                  ? std::pair{"FontBank", base(image::Area::font_bank)}
                                  : std::pair{"MainArea", std::size_t{0}};
    return fmt::format("{} ({} 0x{:04X}): {}; {} ({})", field, area, offset - from, what, rule,
                       instead);
  }
  return fmt::format("{}: {}; {} ({})", place, what, rule, instead);
}

std::vector<Problem> check_image(std::span<const std::uint8_t> image) {
  // Each call gets a new Checker, so the state and the record of what was told do not carry over
  // from one image to the next.
  return Checker(image).run();
}

}  // namespace authoring
