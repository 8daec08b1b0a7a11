/*
 * Gets the writer through the video module's open function, so loading comes before any encoder is
 * set up.
 */
#include "formats/video_file.h"

#include "modules/module_loader.h"

namespace formats {
namespace {

constexpr modules::ModuleKind video_module{
    .file = "mode13-video.so",
    .name = "mode13's video module",
    .wanted_by = "--video",
    .libraries = "FFmpeg's libraries",
};

// A module that cannot be loaded is reported as VideoSetupError with the same text, so callers
// handle one type.
const VideoModule& opened_video_module() {
  try {
    return modules::module_entry<VideoModule>(video_module, video_module_entry);
  } catch (const modules::ModuleUnavailable& e) {
    throw VideoSetupError(e.what());
  }
}

}  // namespace

VideoFile::VideoFile(const std::filesystem::path& path, const VideoSettings& settings,
                     files::OutputFiles& outputs)
    : writer_(opened_video_module().open(path, settings, outputs)) {}

}  // namespace formats
