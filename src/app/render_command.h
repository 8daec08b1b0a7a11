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

#include "app/manifest_build.h"
#include "app/render_video.h"
#include "render/render_run.h"
#include "sound/speaker_model.h"

namespace app {

struct RenderOptions {
  // The built-in image when none is given; a manifest (.toml) is built in memory.
  std::optional<std::filesystem::path> image;
  std::filesystem::path out_dir;
  double key_at = 10.0;
  std::vector<std::uint64_t> snaps;
  std::vector<double> snap_at;  // seconds of virtual time
  std::optional<std::filesystem::path> trace;
  std::optional<std::filesystem::path> text_screen;
  std::optional<std::filesystem::path> wav;
  std::string wav_format = "s16";
  std::string speaker{sound::model_name(sound::default_speaker_model)};
  std::vector<double> speaker_step_at;  // seconds of virtual time
  VideoOptions video;
  bool watch = false;  // render again on each save of the manifest and its files
};

void add_render_command(CLI::App& app, RenderOptions& options, int& exit_code);
int run_render(const RenderOptions& options, std::ostream& out, std::ostream& err);

// Renders `settings` (an image built from `manifest`, as `first`), and again with each good
// build of the manifest's sources once saved, until a stop signal; the exit code of a render a
// stop signal ended, else 0.
int render_watching(render::RenderSettings settings, const std::filesystem::path& manifest,
                    const ManifestBuild& first, std::ostream& out, std::ostream& err);

}  // namespace app
