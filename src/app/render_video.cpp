#include "app/render_video.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "app/command_line.h"
#include "app/image_file.h"
#include "sound/sample_rate.h"
#include "view/view_geometry.h"

namespace app {

void add_video_options(CLI::App& render, VideoOptions& options) {
  render.add_option("--video", options.file,
                    "Write the run as a video file: .mp4 (H.264, AAC), .webm (VP9, Opus), .mkv "
                    "(FFV1, FLAC: lossless) or .gif");
  CLI::Option* size =
      render.add_option("--video-size", options.size,
                        "The video's frame, WxH (default 1440x1080); the picture is 4:3 in it");
  render.add_option("--video-scale", options.scale, "The video's frame as N times 320x240")
      ->check(whole_number_from(1, 25))
      ->excludes(size);
  render
      .add_option("--fps", options.fps,
                  "Frames a second: native (one a retrace, 70.086 Hz), 60, 50 or 30 (a GIF: 50 "
                  "or 30, 50 by default)")
      ->check(CLI::IsMember({"native", "60", "50", "30"}));
  render.add_option("--video-codec", options.codec,
                    "FFmpeg's encoder for the picture instead of the container's own, e.g. "
                    "libx265");
}

formats::VideoSettings video_settings(const VideoOptions& options) {
  formats::VideoSettings settings;
  if (options.scale > 0) {
    const view::Size size = view::window_size_for_scale(options.scale, view::Aspect::four_by_three);
    settings.width = size.width;
    settings.height = size.height;
  } else if (!options.size.empty()) {
    const std::string& text = options.size;
    const std::size_t x = text.find('x');
    int width = 0;
    int height = 0;
    const char* end = text.data() + text.size();
    const bool parsed =
        x != std::string::npos &&
        std::from_chars(text.data(), text.data() + x, width).ptr == text.data() + x &&
        std::from_chars(text.data() + x + 1, end, height).ptr == end;
    if (!parsed || x == 0 || x + 1 == text.size()) {
      throw InputError(fmt::format("--video-size {}: not WIDTHxHEIGHT, e.g. 1440x1080", text));
    }
    if (!formats::valid_video_size(width, height)) {
      throw InputError(fmt::format("--video-size {}: both sides must be even, 16 to 8192", text));
    }
    settings.width = width;
    settings.height = height;
  }
  std::string extension = options.file ? options.file->extension().string() : std::string();
  std::ranges::transform(extension, extension.begin(),
                         [](char c) { return static_cast<char>(std::tolower(c)); });
  const bool gif = extension == ".gif";
  const std::string fps = options.fps.value_or(gif ? "50" : "native");
  settings.fps = fps == "native" ? 0 : std::stoi(fps);
  settings.video_codec = options.codec;
  settings.sample_rate = static_cast<int>(sound::sample_rate);
  return settings;
}

}  // namespace app
