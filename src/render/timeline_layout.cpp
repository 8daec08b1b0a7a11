/*
 * Lays a Timeline out as a drawing: time runs to the right at a fixed scale, and the lanes are
 * stacked from the axis down. Chart draws them in order, each lane taking its top and returning
 * its bottom, which is the next one's top. Labels that would overlap are spread over rows by Rows.
 * The total width is known only when the last label is placed, so shades, grid and the staff's
 * right ends are finished at the end, and the backgrounds are then put in front of the list of
 * groups.
 */
#include "render/timeline_layout.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace render {
namespace {

using formats::Box;
using formats::Drawing;
using formats::DrawingGroup;
using formats::Label;
using formats::label_width;
using formats::Rgb;
using formats::Stroke;

constexpr double gutter = 120;      // the lanes' names
constexpr double margin = 24;       // right of the last moment
constexpr double row_height = 16;   // a label's cell and room between rows
constexpr double lane_padding = 4;  // above and below a lane's rows
constexpr double label_gap = 8;     // between two labels of one row
constexpr double semitone_height = 3;
constexpr std::size_t longest_label = 32;  // characters; a longer one is cut, its title whole

constexpr Rgb ink{0x20, 0x20, 0x20};
constexpr Rgb faint_ink{0x70, 0x70, 0x70};
constexpr Rgb lane_shade{0xF3, 0xF3, 0xF3};
constexpr Rgb grid{0xDD, 0xDD, 0xDD};
constexpr Rgb transition_fill{0xB9, 0xD4, 0xF2};
constexpr Rgb command_ink{0x1F, 0x4E, 0x9A};
constexpr Rgb script_end_ink{0xC0, 0x20, 0x20};
constexpr Rgb wait_fill{0xE8, 0xD2, 0xA8};
constexpr Rgb blank_fill{0x9A, 0x9A, 0x9A};
constexpr Rgb cycling_fill{0xF6, 0xC3, 0x8E};
constexpr Rgb note_fill{0x6A, 0x2C, 0x9E};
constexpr Rgb rest_fill{0xB0, 0xB0, 0xB0};
constexpr Rgb music_ink{0x6A, 0x2C, 0x9E};
constexpr Rgb speaker_fill{0x3C, 0x9A, 0x4C};
constexpr Rgb key_ink{0xD0, 0x10, 0x10};
constexpr Rgb end_ink{0x20, 0x20, 0x20};

double seconds(pc::Nanoseconds t) {
  return static_cast<double>(t) / 1e9;
}

std::string moment(pc::Nanoseconds t) {
  return fmt::format("{:.3f} s", seconds(t));
}

// Text as a label shows it: printable ASCII as it is, any other byte as \xNN.
std::string printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += c;
    } else {
      out += fmt::format("\\x{:02X}", static_cast<unsigned char>(c));
    }
  }
  return out;
}

// At most `characters` of it, the last three "..." when it is cut.
std::string cut(std::string text, std::size_t characters) {
  if (text.size() <= characters) return text;
  // Below four characters there is no room for even one letter before the dots, so nothing is
  // shown. Cutting "10-20 up, delay 3" to 8 gives "10-20...".
  if (characters < 4) return {};
  text.resize(characters - 3);
  return text + "...";
}

// The rows of a lane: each label goes to the first row where it clears the one before it.
class Rows {
 public:
  // Gives the row for a label from left to right. Calls have to come in order of left edge,
  // because a row remembers only where its last label ended. After a label from 120 to 200 the row
  // is free from 208: one starting at 205 opens a second row, one at 208 stays in the first.
  std::size_t place(double left, double right) {
    for (std::size_t row = 0; row < ends_.size(); ++row) {
      if (ends_[row] <= left) {
        ends_[row] = right + label_gap;
        return row;
      }
    }
    ends_.push_back(right + label_gap);
    return ends_.size() - 1;
  }
  // At least one, so that a lane with nothing in it keeps the height of a row.
  std::size_t count() const { return std::max<std::size_t>(ends_.size(), 1); }

 private:
  std::vector<double> ends_;
};

// A note's pitch as a MIDI note number (A4 = 69), not rounded.
double pitch_of(std::int64_t hz) {
  // hz has to be above 0, as the logarithm has no finite value there; song_lane draws anything
  // else as a rest. Doubling the frequency adds 12: 880 Hz gives 81.
  return 69.0 + 12.0 * std::log2(static_cast<double>(hz) / 440.0);
}

std::string note_name(std::int64_t hz) {
  static constexpr std::array<const char*, 12> names = {"C",  "C#", "D",  "D#", "E",  "F",
                                                        "F#", "G",  "G#", "A",  "A#", "B"};
  const long number = std::lround(pitch_of(hz));
  const long octave = number / 12 - 1;
  // 440 Hz gives 69, whose remainder 9 is A and whose octave is 69 / 12 - 1 = 4: "A4". Adding 12
  // before the second remainder keeps the index from 0 to 11, since % gives a negative result for
  // a negative number.
  return fmt::format("{}{}", names[static_cast<std::size_t>(((number % 12) + 12) % 12)], octave);
}

std::string cycling_setting(const CyclingSpan& span) {
  return fmt::format("{}-{} {}, delay {}", span.first, span.last, span.mode == 1 ? "down" : "up",
                     span.delay);
}

// Holds the drawing while the lanes are added to it. right_ only grows, pushed by the labels that
// reach furthest, and becomes the width; lanes_ and ticks_ are collected on the way for the
// backgrounds.
class Chart {
 public:
  // The timeline is kept by reference and has to outlive the chart. The scale is set before the
  // body because x() needs it for the first right edge.
  Chart(const Timeline& timeline, const std::string& title)
      : timeline_(timeline), scale_(timeline_scale(seconds(timeline.end))) {
    drawing_.title = printable(title) + " - timeline";
    right_ = x(timeline.end) + margin;
  }

  // To be called once, on a temporary, as it moves the drawing out. The backgrounds come last,
  // once right_ and the lanes' bounds are final.
  Drawing draw() && {
    const double axis_bottom = draw_heading();
    double y = axis_bottom;
    y = transitions_lane(y);
    y = script_lane(y);
    y = waits_lane(y);
    y = cycling_lane(y);
    y = song_lane(y);
    y = speaker_lane(y);
    y = moments(axis_bottom, y);
    drawing_.width = static_cast<int>(std::ceil(right_));
    drawing_.height = static_cast<int>(std::ceil(y + lane_padding));
    finish_backgrounds();
    return std::move(drawing_);
  }

 private:
  // At 100 units per second, the moment 2.5 s lies at 120 + 250 = 370.
  double x(pc::Nanoseconds t) const { return gutter + seconds(t) * scale_; }

  // Adds a group at the end and returns it for filling. The reference holds only until the next
  // call, which may move the groups, so each group is filled before another is begun.
  DrawingGroup& group(std::string kind, std::string title) {
    drawing_.groups.push_back({std::move(kind), std::move(title), {}});
    return drawing_.groups.back();
  }

  void widen_to(double right) { right_ = std::max(right_, right + margin); }

  // The title, and the axis: a tick and its seconds every step that leaves room for the text.
  double draw_heading() {
    group("heading", {}).shapes.push_back(Label{8, 4, drawing_.title, ink});
    widen_to(8 + label_width(drawing_.title.size()));
    static constexpr std::array<double, 13> steps = {0.1, 0.2, 0.5, 1,   2,   5,  10,
                                                     15,  30,  60,  120, 300, 600};
    // The shortest step whose ticks stand at least 64 units apart. A 60 s run has a scale of about
    // 26.7: 2 s gives 53, too close, and 5 s gives 133, so a tick stands every 5 s.
    double step = steps.back();
    for (const double s : steps) {
      if (s * scale_ >= 64) {
        step = s;
        break;
      }
    }
    tick_step_ = step;
    constexpr double labels_y = 22;
    for (long k = 0;; ++k) {
      // Multiplied out rather than added up, so that rounding errors do not build up along the
      // axis.
      const double at = static_cast<double>(k) * step;
      // The small allowance keeps a tick that falls on the end itself: 3 * 0.2 comes out slightly
      // above 0.6 in a double, and a run of 0.6 s would lose its last tick.
      if (at > seconds(timeline_.end) + 1e-9) break;
      const std::string text = fmt::format("{:g} s", std::round(at * 10) / 10);
      const double tick_x = gutter + at * scale_;
      DrawingGroup& tick = group("tick", text);
      tick.shapes.push_back(
          Stroke{tick_x, labels_y + row_height, tick_x, labels_y + row_height + 4, ink});
      tick.shapes.push_back(Label{tick_x + 2, labels_y, text, ink});
      ticks_.push_back(tick_x);
    }
    return labels_y + row_height + 4;
  }

  // A lane's shade and name; its rows are drawn by the caller.
  void lane(const std::string& name, double top, double bottom) {
    lanes_.push_back({name, top, bottom});
  }

  double row_y(double top, std::size_t row) const {
    return top + lane_padding + static_cast<double>(row) * row_height;
  }

  double transitions_lane(double top) {
    Rows rows;
    std::vector<std::size_t> placed;
    for (const TimelineSpan& span : timeline_.transitions) {
      const double left = x(span.begin);
      // A transition takes the wider of its box and its label, so that the label of a short one is
      // not drawn over by its neighbour. The 3 is the label's inset, repeated where it is drawn.
      const double right = std::max(x(span.end), left + 3 + label_width(span.label.size()));
      placed.push_back(rows.place(left, right));
    }
    for (std::size_t k = 0; k < timeline_.transitions.size(); ++k) {
      const TimelineSpan& span = timeline_.transitions[k];
      const double y = row_y(top, placed[k]);
      DrawingGroup& g = group("transition", fmt::format("{}, {} to {}", span.label,
                                                        moment(span.begin), moment(span.end)));
      // At least one unit wide, so that a span with no length can still be seen.
      g.shapes.push_back(Box{x(span.begin), y, std::max(x(span.end) - x(span.begin), 1.0),
                             row_height - 2, transition_fill});
      g.shapes.push_back(Label{x(span.begin) + 3, y, span.label, ink});
      widen_to(x(span.begin) + 3 + label_width(span.label.size()));
    }
    // The height follows from the rows used: with two rows the lane is 4 + 2 * 16 + 4 = 40 high.
    const double bottom = row_y(top, rows.count()) + lane_padding;
    lane("transitions", top, bottom);
    return bottom;
  }

  double script_lane(double top) {
    struct Item {
      pc::Nanoseconds at;
      std::string label;
      std::string title;
      bool end;
    };
    std::vector<Item> items;
    for (const TimelineMark& command : timeline_.commands) {
      const std::string text = printable(command.label);
      items.push_back({command.at, cut(text, longest_label),
                       fmt::format("{} at {}", text, moment(command.at)), false});
    }
    for (const pc::Nanoseconds at : timeline_.script_ends) {
      items.push_back(
          {at, "[END]", fmt::format("[END]: the text starts over, at {}", moment(at)), true});
    }
    // Rows needs the items by time, and they come from two lists. The sort is stable, so a command
    // stays before an [END] of the same moment.
    std::ranges::stable_sort(items, {}, &Item::at);
    Rows rows;
    std::vector<std::size_t> placed;
    for (const Item& item : items) {
      // A mark has no length, so the room it takes is its label's, after the stroke.
      placed.push_back(rows.place(x(item.at), x(item.at) + 3 + label_width(item.label.size())));
    }
    for (std::size_t k = 0; k < items.size(); ++k) {
      const Item& item = items[k];
      const double y = row_y(top, placed[k]);
      const Rgb colour = item.end ? script_end_ink : command_ink;
      DrawingGroup& g = group(item.end ? "script_end" : "command", item.title);
      g.shapes.push_back(Stroke{x(item.at), y, x(item.at), y + row_height - 2, colour});
      g.shapes.push_back(Label{x(item.at) + 3, y, item.label, colour});
      widen_to(x(item.at) + 3 + label_width(item.label.size()));
    }
    const double bottom = row_y(top, rows.count()) + lane_padding;
    lane("script", top, bottom);
    return bottom;
  }

  double waits_lane(double top) {
    Rows rows;
    std::vector<std::size_t> placed;
    for (const TimelineSpan& span : timeline_.waits) {
      const double left = x(span.begin);
      placed.push_back(
          rows.place(left, std::max(x(span.end), left + 3 + label_width(span.label.size()))));
    }
    for (std::size_t k = 0; k < timeline_.waits.size(); ++k) {
      const TimelineSpan& span = timeline_.waits[k];
      const double y = row_y(top, placed[k]);
      // The kind is told by the label's text, which has to stay the same as the one
      // TimelineRecorder gives a blanked screen.
      const bool blank = span.label == "screen off";
      DrawingGroup& g =
          group(blank ? "screen_off" : "wait",
                fmt::format("{}, {} to {}", span.label, moment(span.begin), moment(span.end)));
      g.shapes.push_back(Box{x(span.begin), y, std::max(x(span.end) - x(span.begin), 1.0),
                             row_height - 2, blank ? blank_fill : wait_fill});
      g.shapes.push_back(Label{x(span.begin) + 3, y, span.label, ink});
      widen_to(x(span.begin) + 3 + label_width(span.label.size()));
    }
    const double bottom = row_y(top, rows.count()) + lane_padding;
    lane("waits", top, bottom);
    return bottom;
  }

  double cycling_lane(double top) {
    std::set<std::uint8_t> ranges;
    // One lane for each range that rotated at some time, in ascending order. When none did, a
    // single empty lane keeps the place.
    for (const CyclingSpan& span : timeline_.cycling) ranges.insert(span.range);
    if (ranges.empty()) {
      const double bottom = row_y(top, 1) + lane_padding;
      lane("cycling", top, bottom);
      return bottom;
    }
    double y = top;
    for (const std::uint8_t range : ranges) {
      const double row_top = y;
      // A range has one setting at a time, so its spans do not overlap and one row holds them.
      for (const CyclingSpan& span : timeline_.cycling) {
        if (span.range != range) continue;
        const std::string setting = cycling_setting(span);
        const double left = x(span.begin);
        const double width = std::max(x(span.end) - left, 1.0);
        DrawingGroup& g = group("cycling", fmt::format("range {}: {}, {} to {}", range, setting,
                                                       moment(span.begin), moment(span.end)));
        g.shapes.push_back(Box{left, row_y(row_top, 0), width, row_height - 2, cycling_fill});
        // The label is cut to its own box, because the next setting may begin right where this one
        // ends. The 6 leaves 3 units on either side; a box too narrow for any useful text gets an
        // empty label, and the hover title still has the whole setting.
        const auto room = static_cast<std::size_t>(std::max(width - 6, 0.0) / Drawing::char_width);
        g.shapes.push_back(Label{left + 3, row_y(row_top, 0), cut(setting, room), ink});
      }
      y = row_y(row_top, 1) + lane_padding;
      lane(fmt::format("cycling {}", range), row_top, y);
    }
    return y;
  }

  double song_lane(double top) {
    // The music switch over the notes, in rows of its own.
    Rows rows;
    std::vector<std::size_t> placed;
    for (const TimelineMark& mark : timeline_.music) {
      placed.push_back(rows.place(x(mark.at), x(mark.at) + 3 + label_width(mark.label.size())));
    }
    for (std::size_t k = 0; k < timeline_.music.size(); ++k) {
      const TimelineMark& mark = timeline_.music[k];
      const double y = row_y(top, placed[k]);
      DrawingGroup& g = group("music", fmt::format("{} at {}", mark.label, moment(mark.at)));
      g.shapes.push_back(Stroke{x(mark.at), y, x(mark.at), y + row_height - 2, music_ink});
      g.shapes.push_back(Label{x(mark.at) + 3, y, mark.label, music_ink});
      widen_to(x(mark.at) + 3 + label_width(mark.label.size()));
    }
    // The staff starts below the music rows, so it moves down when the switch marks need more than
    // one.
    double y = row_y(top, rows.count());

    // The notes on a staff of semitones, from the lowest C to the highest B the song reaches.
    long lowest = 0;
    // A highest below lowest means that no pitch has been seen yet; the first note sets both.
    long highest = -1;
    for (const TimelineNote& note : timeline_.notes) {
      if (note.rest || note.hz <= 0) continue;
      const long number = std::lround(pitch_of(note.hz));
      if (highest < lowest) lowest = highest = number;
      lowest = std::min(lowest, number);
      highest = std::max(highest, number);
    }
    if (highest >= lowest) {
      // Widened to whole octaves: a song from D4 (62) to A4 (69) gets a staff from C4 (60) to B4
      // (71). The double remainder serves numbers below zero.
      lowest -= ((lowest % 12) + 12) % 12;
      highest += 11 - ((highest % 12) + 12) % 12;
    } else {
      // Without a single pitched note the staff shows the octave from C4 to B4.
      lowest = 60;
      highest = 71;
    }
    const double staff_top = y + 2;
    // Higher notes lie higher: with 71 on top, 69 is drawn 2 * 3 = 6 units below the top of the
    // staff.
    const auto pitch_y = [&](double number) {
      return staff_top + (static_cast<double>(highest) - number) * semitone_height;
    };
    for (long c = lowest; c <= highest; c += 12) {
      const std::string name = fmt::format("C{}", c / 12 - 1);
      DrawingGroup& g = group("staff", name);
      const double line_y = pitch_y(static_cast<double>(c)) + 1;
      // This has to stay the group's first shape, a Stroke: finish_backgrounds takes it from the
      // front to set its right end, as right_ may still grow after this.
      g.shapes.push_back(Stroke{gutter, line_y, right_, line_y, grid});
      g.shapes.push_back(
          Label{gutter - 8 - label_width(name.size()), line_y - 10, name, faint_ink});
    }
    // Rests lie on a line of their own under the lowest semitone, where they cannot be taken for a
    // note.
    const double rest_y = pitch_y(static_cast<double>(lowest)) + semitone_height + 3;
    for (const TimelineNote& note : timeline_.notes) {
      const double left = x(note.begin);
      const double width = std::max(x(note.end) - left, 1.0);
      if (note.rest || note.hz <= 0) {
        DrawingGroup& g = group("rest", fmt::format("rest, {} ticks, event {}, at {}", note.ticks,
                                                    note.index, moment(note.begin)));
        g.shapes.push_back(Box{left, rest_y, width, 3, rest_fill});
        continue;
      }
      DrawingGroup& g =
          group("note", fmt::format("{} {} Hz, {} ticks, event {}, at {}", note_name(note.hz),
                                    note.hz, note.ticks, note.index, moment(note.begin)));
      // Rounded to the nearest semitone, as the speaker's frequencies need not hit one exactly;
      // the title gives the true Hz.
      g.shapes.push_back(
          Box{left, pitch_y(std::round(pitch_of(note.hz))), width, semitone_height, note_fill});
    }
    const double bottom = rest_y + 3 + lane_padding + 2;
    lane("song", top, bottom);
    return bottom;
  }

  double speaker_lane(double top) {
    // All the stretches share this one group and its title. No other group is added while it is
    // filled, so the reference stays good.
    DrawingGroup& g = group("speaker", "the speaker sounding");
    const double y = top + lane_padding;
    for (const TimelineSpan& span : timeline_.sounding) {
      g.shapes.push_back(
          Box{x(span.begin), y, std::max(x(span.end) - x(span.begin), 1.0), 8, speaker_fill});
    }
    const double bottom = y + 8 + lane_padding;
    lane("speaker", top, bottom);
    return bottom;
  }

  // The keystrokes and the end, as lines across the lanes and labels under them.
  double moments(double lanes_top, double lanes_bottom) {
    struct Moment {
      pc::Nanoseconds at;
      std::string kind;
      std::string label;
      Rgb colour;
    };
    // The end is put after the keys, which keeps the list in time order for the rows as long as
    // the keys came in that order.
    std::vector<Moment> list;
    for (const pc::Nanoseconds at : timeline_.keys) {
      list.push_back({at, "key", fmt::format("key {}", moment(at)), key_ink});
    }
    list.push_back({timeline_.end, "end",
                    fmt::format("{} {}", timeline_.end_label, moment(timeline_.end)), end_ink});
    Rows rows;
    for (const Moment& m : list) {
      const double at_x = x(m.at);
      const double y =
          row_y(lanes_bottom, rows.place(at_x, at_x + 3 + label_width(m.label.size())));
      DrawingGroup& g = group(m.kind, m.label);
      // The line runs from the axis through every lane down to its own label, so a label in a
      // lower row has a longer line.
      g.shapes.push_back(Stroke{at_x, lanes_top, at_x, y + row_height - 2, m.colour});
      g.shapes.push_back(Label{at_x + 3, y, m.label, m.colour});
      widen_to(at_x + 3 + label_width(m.label.size()));
    }
    return row_y(lanes_bottom, rows.count());
  }

  // Lane shades and names, and the grid, under everything drawn so far.
  void finish_backgrounds() {
    std::vector<DrawingGroup> under;
    for (std::size_t k = 0; k < lanes_.size(); ++k) {
      const LaneBand& band = lanes_[k];
      DrawingGroup g{"lane", band.name, {}};
      // Every other lane is shaded, starting with the first, to tell neighbours apart.
      if (k % 2 == 0) {
        g.shapes.push_back(Box{0, band.top, right_, band.bottom - band.top, lane_shade});
      }
      g.shapes.push_back(Label{8, band.top + lane_padding, band.name, ink});
      under.push_back(std::move(g));
    }
    if (!lanes_.empty()) {
      DrawingGroup g{"grid", fmt::format("every {:g} s", tick_step_), {}};
      for (const double tick_x : ticks_) {
        // The grid spans the lanes alone, from the first one's top to the last one's bottom, and
        // stops above the labels of the keys and the end.
        g.shapes.push_back(Stroke{tick_x, lanes_.front().top, tick_x, lanes_.back().bottom, grid});
      }
      under.push_back(std::move(g));
    }
    // The staff lines reach the final width.
    for (DrawingGroup& g : drawing_.groups) {
      if (g.kind != "staff") continue;
      std::get<Stroke>(g.shapes.front()).x2 = right_;
    }
    // Put before the other groups, so that shades and grid do not cover what the lanes drew.
    drawing_.groups.insert(drawing_.groups.begin(), std::make_move_iterator(under.begin()),
                           std::make_move_iterator(under.end()));
  }

  struct LaneBand {
    std::string name;
    double top;
    double bottom;
  };

  const Timeline& timeline_;
  double scale_;
  double right_ = 0;
  double tick_step_ = 1;
  std::vector<double> ticks_;
  std::vector<LaneBand> lanes_;
  Drawing drawing_;
};

}  // namespace

double timeline_scale(double run_seconds) {
  // Aims at 1600 units for the whole run, within limits. A 60 s run gets about 26.7 per second; a
  // 2 s run would get 800 and is held at 400; a 200 s run would get 8, is raised to 20 and becomes
  // 4000 wide. The 0.001 keeps an empty run from dividing by zero.
  return std::clamp(1600.0 / std::max(run_seconds, 0.001), 20.0, 400.0);
}

formats::Drawing draw_timeline(const Timeline& timeline, const std::string& title) {
  return Chart(timeline, title).draw();
}

}  // namespace render
