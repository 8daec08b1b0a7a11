#pragma once
// The timeline of one run: what happened when, lane by lane, gathered from the run's trace
// events as they come. Where an event does not carry the whole story, the recorder reads the
// run's own image at that moment: the palette cycling ranges after each command (five commands
// and their malformed forms change them), the script position at each character (the end
// marker sets it back before the space it shows), and the cycling and music settings the run
// starts from.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hw/bus.h"
#include "image/intro_image.h"
#include "pc/timing.h"

namespace render {

struct TimelineSpan {
  pc::Nanoseconds begin = 0;
  pc::Nanoseconds end = 0;
  std::string label;
};

struct TimelineMark {
  pc::Nanoseconds at = 0;
  std::string label;
};

// A note or a rest of the song, from the event that started it to the next one (or its length
// in ticks, when the music stopped before).
struct TimelineNote {
  pc::Nanoseconds begin = 0;
  pc::Nanoseconds end = 0;
  std::int64_t hz = 0;  // 0 for a rest
  std::int64_t ticks = 0;
  std::int64_t index = 0;  // its event in the song
  bool rest = false;
};

// A stretch of time over which one cycling range kept one setting that rotates it.
struct CyclingSpan {
  pc::Nanoseconds begin = 0;
  pc::Nanoseconds end = 0;
  std::uint8_t range = 0;
  std::uint8_t first = 0;
  std::uint8_t last = 0;
  std::uint8_t mode = 0;  // 1 down, any other value but 2 (off) up
  std::int8_t delay = 0;
};

struct Timeline {
  std::vector<TimelineSpan> transitions;     // "start: start_font_shift_right", ...
  std::vector<TimelineMark> commands;        // each command's text as the trace gives it
  std::vector<pc::Nanoseconds> script_ends;  // each [END] the reader reached
  std::vector<TimelineSpan> waits;           // S w's waits and S b's blanked screen
  std::vector<CyclingSpan> cycling;
  std::vector<TimelineNote> notes;     // notes and rests, in time order
  std::vector<TimelineMark> music;     // the music switch: "music on", "music off", "restart"
  std::vector<TimelineSpan> sounding;  // the speaker's gate open
  std::vector<pc::Nanoseconds> keys;   // keystrokes
  std::uint64_t frame_passes = 0;
  pc::Nanoseconds end = 0;
  std::string end_label;  // "exit", or why the run stopped
};

class TimelineRecorder {
 public:
  // `image` is the run's image, which the recorder reads as the run goes; its settings now are
  // the ones the run starts from.
  explicit TimelineRecorder(const image::IntroImage& image);

  void on_event(pc::Nanoseconds at, const hw::TraceEvent& event);

  // The run ended at `end`: every open span closes there. `why` is told when the program did
  // not reach its exit ("time limit", ...).
  Timeline finish(pc::Nanoseconds end, std::string why = {});

 private:
  struct RangeSetting {
    std::uint8_t first = 0;
    std::uint8_t last = 0;
    std::uint8_t mode = 0;
    std::int8_t delay = 0;
    pc::Nanoseconds since = 0;
    bool operator==(const RangeSetting& other) const {
      return first == other.first && last == other.last && mode == other.mode &&
             delay == other.delay;
    }
  };
  RangeSetting range_setting(std::size_t range) const;
  void on_command(pc::Nanoseconds at, std::string_view text);
  void on_song_event(pc::Nanoseconds at, const hw::TraceEvent& event);
  void close_range(std::size_t range, pc::Nanoseconds at);
  void end_note(pc::Nanoseconds at);

  image::IntroImage image_;
  Timeline timeline_;
  std::array<RangeSetting, image::cycle_range_count> ranges_{};
  using OpenTransition = std::pair<std::string, std::size_t>;  // its table, its span
  std::vector<OpenTransition> open_transitions_;
  std::optional<pc::Nanoseconds> sounding_since_;
  std::optional<pc::Nanoseconds> blank_since_;
  std::optional<std::size_t> open_note_;
  pc::Nanoseconds last_step_ = 0;  // the last frame pass, command or transition's end
};

}  // namespace render
