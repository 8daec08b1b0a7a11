/*
 * Turns a run's trace events into spans and marks for each lane of a timeline. Events that open
 * something leave it open in a member, and a later event, or finish, closes it and records the
 * span. Some lanes depend on the image's state at the time of the event, so events have to be
 * passed on while the run is at that point, in time order. finish closes what is still open, sorts
 * what was recorded out of order and hands the timeline over.
 */
#include "render/timeline.h"

#include <fmt/format.h>

#include <algorithm>

namespace render {
namespace {

constexpr std::uint8_t cycle_off = 2;
constexpr std::uint16_t script_restarted = 0xFFFF;  // script_pos after the end marker
constexpr std::uint8_t music_stop = 0;
constexpr std::uint8_t music_restart = 2;

// The value must be held as exactly T: a key present with another type is passed over and gives
// nullopt, just as an absent key does.
template <typename T>
std::optional<T> field(const hw::TraceEvent& event, std::string_view key) {
  for (const auto& item : event.items()) {
    if (item.key != key) continue;
    if (const T* value = std::get_if<T>(&item.value)) return *value;
  }
  return std::nullopt;
}

std::string_view text_field(const hw::TraceEvent& event, std::string_view key) {
  return field<std::string_view>(event, key).value_or(std::string_view{});
}

// The first parameter of a command as the reader takes it: its leading digits after the
// letter, the sub-letter and the separator; 0 when there are none.
std::uint32_t first_parameter(std::string_view text) {
  // The digits start at index 4, after the bracket, two letters and a separator: "[Sw 150" gives
  // 150. Reading stops at the first character that is not a digit.
  std::uint32_t value = 0;
  for (std::size_t k = 4; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k) {
    value = value * 10 + static_cast<std::uint32_t>(text[k] - '0');
  }
  return value;
}

bool rotates(std::uint8_t mode) {
  return mode != cycle_off;
}

}  // namespace

TimelineRecorder::TimelineRecorder(const image::IntroImage& image) : image_(image) {
  // The starting settings are the baseline that on_command compares with; their spans begin at 0.
  for (std::size_t r = 0; r < ranges_.size(); ++r) ranges_[r] = range_setting(r);
  timeline_.music.push_back({0, image_.music_switch() != 0 ? "music on" : "music off"});
}

TimelineRecorder::RangeSetting TimelineRecorder::range_setting(std::size_t range) const {
  return {image_.cycle_first()[range], image_.cycle_last()[range], image_.cycle_mode()[range],
          image_.cycle_delay()[range], 0};
}

void TimelineRecorder::close_range(std::size_t range, pc::Nanoseconds at) {
  const RangeSetting& setting = ranges_[range];
  // Settings that do not rotate leave no span, and neither does one replaced at the very moment it
  // began.
  if (!rotates(setting.mode) || at <= setting.since) return;
  timeline_.cycling.push_back({setting.since, at, static_cast<std::uint8_t>(range), setting.first,
                               setting.last, setting.mode, setting.delay});
}

void TimelineRecorder::end_note(pc::Nanoseconds at) {
  if (!open_note_) return;
  // Kept as an index because the vector may move its notes as it grows. The end can only come
  // earlier: a note due to end at 500 and cut at 300 ends at 300, while a next event at 700 leaves
  // it at 500.
  TimelineNote& note = timeline_.notes[*open_note_];
  note.end = std::clamp(at, note.begin, note.end);
  open_note_.reset();
}

void TimelineRecorder::on_event(pc::Nanoseconds at, const hw::TraceEvent& event) {
  const std::string_view name = event.name;
  if (name == "frame") {
    ++timeline_.frame_passes;
    last_step_ = at;
  } else if (name == "char") {
    if (image_.script_pos() == script_restarted) timeline_.script_ends.push_back(at);
  } else if (name == "command") {
    // last_step_ is moved on only after this call, because on_command uses the old value as the
    // beginning of a wait.
    on_command(at, text_field(event, "text"));
    last_step_ = at;
  } else if (name == "transition") {
    const std::string table(text_field(event, "table"));
    if (text_field(event, "phase") == "begin") {
      open_transitions_.emplace_back(table, timeline_.transitions.size());
      timeline_.transitions.push_back(
          {at, at, fmt::format("{}: {}", table, text_field(event, "entry"))});
    } else {
      // Searched from the newest, so that when two transitions of one table are open, the end
      // closes the inner one. An end without a beginning closes nothing.
      const auto open = std::ranges::find(open_transitions_.rbegin(), open_transitions_.rend(),
                                          table, &OpenTransition::first);
      if (open != open_transitions_.rend()) {
        timeline_.transitions[open->second].end = at;
        // A reverse iterator's base() points one past its element, so it is advanced first to make
        // erase hit the right one.
        open_transitions_.erase(std::next(open).base());
      }
      last_step_ = at;
    }
  } else if (name == "note" || name == "rest" || name == "music") {
    on_song_event(at, event);
  } else if (name == "speaker") {
    const bool on = field<bool>(event, "on").value_or(false);
    // Repeated "on" events keep the first moment, and a gate closed at the moment it opened gives
    // no span.
    if (on && !sounding_since_) sounding_since_ = at;
    if (!on && sounding_since_) {
      if (at > *sounding_since_) timeline_.sounding.push_back({*sounding_since_, at, {}});
      sounding_since_.reset();
    }
  } else if (name == "key_press") {
    timeline_.keys.push_back(at);
  } else if (name == "exit") {
    timeline_.end_label = "exit";
  }
}

void TimelineRecorder::on_command(pc::Nanoseconds at, std::string_view text) {
  timeline_.commands.push_back({at, std::string(text)});
  // A command is reported once it has run: a wait has been waited by then, since the last
  // step of the run that came before it.
  if (text.starts_with("[Sw")) {
    const std::uint32_t hundredths = first_parameter(text);
    timeline_.waits.push_back({std::min(last_step_, at), at,
                               fmt::format("wait {}.{:02} s", hundredths / 100, hundredths % 100)});
  } else if (text.starts_with("[Sb")) {
    // The parameter counts as a byte here, so 256 blanks the screen just as 0 does. A second
    // blanking command keeps the first one's beginning.
    const bool shown = first_parameter(text) % 256 != 0;
    if (!shown && !blank_since_) blank_since_ = at;
    if (shown && blank_since_) {
      timeline_.waits.push_back({*blank_since_, at, "screen off"});
      blank_since_.reset();
    }
  }
  // Each range is compared after every command, whatever its text. The comparison leaves out
  // since, so an unchanged range keeps its running span.
  for (std::size_t r = 0; r < ranges_.size(); ++r) {
    RangeSetting now = range_setting(r);
    if (now == ranges_[r]) continue;
    close_range(r, at);
    now.since = at;
    ranges_[r] = now;
  }
}

void TimelineRecorder::on_song_event(pc::Nanoseconds at, const hw::TraceEvent& event) {
  if (event.name == "music") {
    const std::int64_t value = field<std::int64_t>(event, "value").value_or(0);
    // Stopping or restarting cuts the open note; switching the music on does not. A missing value
    // reads as 0, which is music_stop.
    if (value == music_restart || value == music_stop) end_note(at);
    timeline_.music.push_back({at, value == music_stop      ? "music off"
                                   : value == music_restart ? "restart"
                                                            : "music on"});
    return;
  }
  end_note(at);
  TimelineNote note;
  note.begin = at;
  note.ticks = field<std::int64_t>(event, "ticks").value_or(0);
  note.index = field<std::int64_t>(event, "index").value_or(0);
  note.rest = event.name == "rest";
  note.hz = note.rest ? 0 : field<std::int64_t>(event, "hz").value_or(0);
  // A provisional end, as if the note ran its full ticks; end_note may bring it forward. Negative
  // ticks count as 0 so that the conversion to unsigned cannot wrap.
  note.end =
      at + pc::timing::tick_due(static_cast<std::uint64_t>(std::max<std::int64_t>(note.ticks, 0)));
  open_note_ = timeline_.notes.size();
  timeline_.notes.push_back(note);
}

Timeline TimelineRecorder::finish(pc::Nanoseconds end, std::string why) {
  for (std::size_t r = 0; r < ranges_.size(); ++r) close_range(r, end);
  for (const auto& [table, index] : open_transitions_) timeline_.transitions[index].end = end;
  open_transitions_.clear();
  if (sounding_since_ && end > *sounding_since_) {
    timeline_.sounding.push_back({*sounding_since_, end, {}});
  }
  sounding_since_.reset();
  if (blank_since_) timeline_.waits.push_back({*blank_since_, end, "screen off"});
  blank_since_.reset();
  // The last note's provisional end can lie past the end of the run.
  for (TimelineNote& note : timeline_.notes) note.end = std::min(note.end, end);
  open_note_.reset();
  // Spans are recorded when they close, not when they open: a screen blanked from 1 s to 9 s comes
  // after a wait from 3 s to 5 s. The layout fills its rows from left to right and needs them by
  // beginning.
  std::ranges::sort(timeline_.waits, {}, &TimelineSpan::begin);
  std::ranges::sort(timeline_.cycling, {}, &CyclingSpan::begin);
  timeline_.end = end;
  if (timeline_.end_label.empty()) timeline_.end_label = why.empty() ? "end" : std::move(why);
  // The timeline is moved out, so the recorder is spent after this call.
  return std::move(timeline_);
}

}  // namespace render
