#pragma once
// mode13 info: what an intro image holds, and when each command of its script first runs in a
// headless run; with --timeline, a chart of one run (the one render runs with the same key).

#include <CLI/CLI.hpp>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "sound/speaker_model.h"

namespace app {

struct InfoOptions {
  std::filesystem::path image;                    // an image, or a manifest (.toml) built in memory
  double run_for = 600.0;                         // virtual seconds at most of the headless run
  std::optional<std::filesystem::path> timeline;  // .svg or .png
  double key_at = 10.0;                           // the timeline's keystroke, as render's
  // Instead of an image, a speaker model whose response to print.
  std::optional<std::string> speaker_response;
};

void add_info_command(CLI::App& app, InfoOptions& options, int& exit_code);

// A speaker model's magnitude response, G included, 20 Hz to 20 kHz: a line of Hz and dB for
// each of sound::response_table's frequencies, under two comment lines (#) that name the
// model and the columns.
void write_speaker_response(sound::SpeakerModel model, std::ostream& out);

// 0 with the report (and the timeline) written; 2 when the image cannot be read or built, or the
// timeline cannot be written where it is asked for.
int run_info(const InfoOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app
