#include "authoring/image_info.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "authoring/image_names.h"
#include "authoring/script_walk.h"
#include "authoring/song.h"
#include "image/intro_image.h"

namespace authoring {
namespace {

using image::IntroImage;

std::string named(const std::vector<std::string_view>& names, unsigned value) {
  const std::string_view name = name_of(names, value);
  return name.empty() ? fmt::format("{} (no such entry: the player runs entry 0)", value)
                      : std::string(name);
}

std::string counted(std::size_t n, std::string_view thing) {
  return fmt::format("{} {}{}", n, thing, n == 1 ? "" : "s");
}

std::string mode_text(std::uint8_t mode) {
  switch (mode) {
    case 1:
      return "down";
    case 2:
      return "off";
    default:
      return "up";
  }
}

std::string font_text(const IntroImage& image, std::size_t n) {
  const auto selector = static_cast<std::uint8_t>(image.system_font_selectors()[n]);
  const std::uint16_t height = image.font_heights()[n];
  std::string source;
  switch (selector) {
    case 0:
      source = n >= 3 ? fmt::format("custom font {} of the font bank", n - 3)
                      : "custom font 0 (selector 0)";
      break;
    case 2:
      source = "ROM 8x14 (selector 2)";
      break;
    case 3:
      source = "ROM 8x8 (selector 3)";
      break;
    case 6:
      source = "ROM 8x16 (selector 6)";
      break;
    default:
      source = fmt::format("BIOS selector {}", selector);
  }
  return fmt::format("{}, {} rows", source, height);
}

}  // namespace

std::vector<ScriptCommand> first_pass_commands(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  const IntroImage image(IntroImage::Bytes(copy.data(), image::image_size), 0);
  const ScriptWalk walk(image);
  std::vector<ScriptCommand> commands;
  std::uint16_t pos = image.script_pos();
  // A pass ends at its end marker; the guard only bounds a walk that cannot happen.
  for (std::size_t steps = 0; steps < 4 * image::script_text_size; ++steps) {
    const WalkStep step = walk.step(pos);
    for (const WalkCommand& c : step.commands) {
      const ScriptPlace place = script_place(walk.script(), c.start);
      std::vector<std::uint16_t> values;
      for (const WalkParameter& p : c.parameters) values.push_back(p.value);
      commands.push_back({c.family, c.sub_letter, std::move(values), c.text(walk.script()), c.start,
                          place.line, place.column});
    }
    if (step.shown == walk_end_marker) break;
  }
  return commands;
}

std::string describe_image(std::span<const std::uint8_t> bytes,
                           const std::vector<std::optional<double>>& first_runs,
                           double run_seconds) {
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  const IntroImage image(IntroImage::Bytes(copy.data(), image::image_size), 0);
  std::string out;

  out += fmt::format("transitions: start {}, picture {}, exit {}\n",
                     named(start_transition_names(), image.start_transition()),
                     named(picture_transition_names(), image.picture_transition()),
                     named(picture_transition_names(), image.exit_transition()));

  // Cycling: the ranges on at the start, and those the script's cycle commands touch.
  const std::vector<ScriptCommand> commands = first_pass_commands(bytes);
  std::map<std::size_t, std::vector<const ScriptCommand*>> touched;
  for (const ScriptCommand& c : commands) {
    if (c.family == 'C' && !c.values.empty()) touched[c.values[0]].push_back(&c);
  }
  std::string cycling;
  for (std::size_t r = 0; r < image::cycle_range_count; ++r) {
    const image::CycleRange c = image.cycle_range(r);
    const bool on = c.mode != 2;
    if (!on && !touched.contains(r)) continue;
    cycling += fmt::format("  range {}: ", r);
    if (on) {
      cycling += fmt::format("entries {}..{}, {}, delay {}", c.first.get(), c.last.get(),
                             mode_text(c.mode), c.delay.get());
    } else {
      cycling += "off at the start";
    }
    if (const auto it = touched.find(r); it != touched.end()) {
      cycling += "; set by";
      for (const ScriptCommand* s : it->second) {
        cycling += fmt::format(" {} (line {}, column {})", printable(s->text), s->line, s->column);
      }
    }
    cycling += "\n";
  }
  out += cycling.empty() ? "cycling ranges: none in use\n" : "cycling ranges in use:\n" + cycling;

  out += "fonts:\n";
  std::vector<bool> selected(image::font_number_count, false);
  selected[image.font_number() < image::font_number_count ? image.font_number() : 0] = true;
  for (const ScriptCommand& c : commands) {
    if (c.family != 'T' || c.sub_letter != 'f' || c.values.empty()) continue;
    const unsigned n = c.values[0] % 256u;
    selected[n < image::font_number_count ? n : 0] = true;
  }
  for (std::size_t n = 0; n < image::font_number_count; ++n) {
    out += fmt::format("  {}{}: {}\n", n, selected[n] ? "*" : " ", font_text(image, n));
  }
  out += "  (* used: the start font or a T f of the script)\n";

  const std::uint16_t count = image.song_event_count();
  const std::size_t events = std::min<std::size_t>(count, image::max_note_events);
  std::size_t notes = 0;
  std::vector<SongEvent> song;
  for (std::size_t k = 0; k < events; ++k) {
    const image::NoteEvent e = image.note_event(k);
    const SongEvent event{e.octave, e.pitch(), e.articulation(), e.duration};
    if (event.pitch >= 1 && event.pitch <= 12 && event.octave <= 8) ++notes;
    song.push_back(event);
  }
  if (events == 0) {
    out += "song: empty\n";
  } else {
    out += fmt::format("song: {} ({}, {}), a loop {}; the music is {} at the start\n",
                       counted(events, "event"), counted(notes, "note"),
                       counted(events - notes, "rest"),
                       song_lengths(durations_seconds(song), played_seconds(song)),
                       image.music_switch() != 0 ? "on" : "off");
  }

  out += fmt::format(
      "script: {} a pass, in the order they run, with the time each first "
      "runs (of the headless run):\n",
      counted(commands.size(), "command"));
  for (std::size_t k = 0; k < commands.size(); ++k) {
    const ScriptCommand& c = commands[k];
    const std::optional<double> at = k < first_runs.size() ? first_runs[k] : std::nullopt;
    const std::string when =
        at ? fmt::format("{:9.3f} s", *at) : fmt::format("not in {:.0f} s", run_seconds);
    // The time is when the command has been carried out, which for a wait is when it ends.
    const bool wait = c.family == 'S' && c.sub_letter == 'w';
    out += fmt::format("  {:<16} {}  {}{}\n", fmt::format("{}:{}", c.line, c.column), when,
                       printable(c.text), wait && at ? " (when its wait ends)" : "");
  }
  return out;
}

}  // namespace authoring
