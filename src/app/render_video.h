#pragma once
// The video options of mode13 render (--video and those that shape it), apart from the rest of
// the command: what they are, and the writer's settings they make.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <optional>
#include <string>

#include "formats/video_settings.h"

namespace app {

struct VideoOptions {
  std::optional<std::filesystem::path> file;
  std::string size;                // "WxH"; empty for the default or --video-scale
  int scale = 0;                   // 320 x 240 per step; 0 when not given
  std::optional<std::string> fps;  // native, 60, 50 or 30; a GIF's default is 50
  std::string codec;
};

void add_video_options(CLI::App& render, VideoOptions& options);

// The writer's settings; throws InputError for a size that is no size.
formats::VideoSettings video_settings(const VideoOptions& options);

}  // namespace app
