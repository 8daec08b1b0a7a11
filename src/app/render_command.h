#pragma once
// mode13 render: runs an image headless, as fast as the host allows, with a keystroke at a
// given virtual time; writes snapshots, the trace and the speaker's sound.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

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
};

void add_render_command(CLI::App& app, RenderOptions& options, int& exit_code);
int run_render(const RenderOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app
