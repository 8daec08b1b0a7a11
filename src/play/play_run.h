#pragma once
// The real-time run of `mode13 play`: opens SDL's video (and its audio unless muted), plays the
// image in a window paced by the wall clock, and reports when there is no display to play on,
// so that the command can render headless instead.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "pc/timing.h"
#include "play/image_feed.h"
#include "sound/speaker_synth.h"
#include "view/view_geometry.h"

namespace play {

struct PlaySettings {
  std::string image_name;  // in the window's title and the statistics
  view::Aspect aspect = view::Aspect::four_by_three;
  std::optional<int> scale;  // the starting size; by default 3, less on a small screen
  bool fullscreen = false;
  int volume = 50;
  bool mute = false;
  sound::SpeakerModel speaker = sound::default_speaker_model;
  std::set<pc::Nanoseconds> speaker_step_at;  // steps of the model besides F9's
  std::optional<pc::Nanoseconds> key_at;
  std::vector<pc::Nanoseconds> snap_at;  // sorted, each once
  std::filesystem::path snap_dir = ".";  // the snapshots' folder, and the screenshots'
  bool stats = false;
  // With a feed the play goes on until the window is closed, and each good build it gives
  // plays from the start, or with `resume` from the moment the run had reached.
  ImageFeed* feed = nullptr;
  bool resume = false;
};

struct PlayResult {
  int exit_code = 0;
  // Set when no window could be opened: why not. Nothing has run then.
  std::optional<std::string> no_display;
};

// Plays `image_bytes` from the text screen `text_screen` to its end: the exit code is the
// program's, or 1 after telling `err` that the machine stopped the run or that a snapshot's
// moment was never reached.
PlayResult play_in_window(const PlaySettings& settings, std::span<const std::uint8_t> image_bytes,
                          const std::vector<std::string>& text_screen, std::ostream& out,
                          std::ostream& err);

}  // namespace play
