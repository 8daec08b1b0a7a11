#pragma once
// mode13 play (the default command): plays an image in real time in a window, from the text
// screen it starts on to the text mode it ends in; keys go to the intro. Scripted keys and
// snapshots serve tests and authors. Without a display it renders headless instead.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sound/speaker_model.h"

namespace app {

struct PlayOptions {
  // The built-in image when none is given; a manifest (.toml) is built in memory.
  std::optional<std::filesystem::path> image;
  std::string aspect = "4:3";
  std::optional<int> scale;  // the starting size; by default 3, less on a small screen
  bool fullscreen = false;
  int volume = 50;
  bool mute = false;
  std::string speaker{sound::model_name(sound::default_speaker_model)};
  std::vector<double> speaker_step_at;  // seconds of virtual time
  std::optional<std::filesystem::path> text_screen;
  std::optional<double> key_at;
  std::vector<double> snap_at;
  std::optional<std::filesystem::path> out_dir;
  bool stats = false;
  // With a manifest: build and play again on each save, "start" from the start or "resume"
  // from the moment reached; empty: no watch.
  std::string watch;
};

void add_play_command(CLI::App& app, PlayOptions& options, int& exit_code);
int run_play(const PlayOptions& options, std::ostream& out, std::ostream& err);

// The arguments with "play" put in front when they name no command: `mode13`, `mode13 IMAGE`
// and `mode13 --fullscreen IMAGE` play. `commands` are the names of every command.
std::vector<std::string> with_default_command(const std::vector<std::string>& arguments,
                                              const std::vector<std::string>& commands);

}  // namespace app
