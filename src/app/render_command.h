#pragma once
// mode13 render: runs an image headless, as fast as the host allows, with a keystroke at a
// given virtual time; writes snapshots, the trace, the speaker's sound and a video.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/render_video.h"

namespace app {

struct RenderOptions {
  std::optional<std::filesystem::path> image;  // the built-in image when none is given
  std::filesystem::path out_dir;
  double key_at = 10.0;
  std::vector<std::uint64_t> snaps;
  std::vector<double> snap_at;  // seconds of virtual time
  std::optional<std::filesystem::path> trace;
  std::optional<std::filesystem::path> text_screen;
  std::optional<std::filesystem::path> wav;
  std::string wav_format = "s16";
  std::string speaker = "raw";
  VideoOptions video;
};

void add_render_command(CLI::App& app, RenderOptions& options, int& exit_code);
int run_render(const RenderOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app
