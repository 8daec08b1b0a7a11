#pragma once
// mode13 render: runs an image headless, as fast as the host allows, with a keystroke at a
// given virtual time; writes snapshots and the trace.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

namespace app {

struct RenderOptions {
  std::optional<std::filesystem::path> image;  // the built-in image when none is given
  std::filesystem::path out_dir;
  double key_at = 10.0;
  std::vector<std::uint64_t> snaps;
  std::optional<std::filesystem::path> trace;
  std::optional<std::filesystem::path> text_screen;
};

void add_render_command(CLI::App& app, RenderOptions& options, int& exit_code);
int run_render(const RenderOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app
