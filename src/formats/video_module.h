#pragma once
// The video module, mode13-video.so: the video writer (video_writer.h) and its stages built with
// FFmpeg's libraries, which are linked there and nowhere else, so that only a command that
// writes a video loads them. VideoFile (video_file.h) opens the module and finds its entry as the
// symbol mode13_video_module (modules/module_loader.h); both sides are of one build (its stamp),
// so they share these types and the run's files::OutputFiles as they are.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "files/output_files.h"
#include "formats/video_settings.h"
#include "view/indexed_image.h"

namespace formats {

// A VideoWriter in the module, its operations of the same names.
class ModuleVideoWriter {
 public:
  virtual ~ModuleVideoWriter() = default;
  virtual bool has_sound() const = 0;
  virtual void add_picture(const view::IndexedImage& image, std::int64_t pts,
                           std::int64_t duration) = 0;
  virtual void repeat_picture(std::int64_t pts, std::int64_t duration) = 0;
  virtual void add_samples(std::span<const float> samples) = 0;
  virtual void finish() = 0;
  virtual std::uint64_t frames_added() const = 0;
};

struct VideoModule {
  // A VideoWriter for `path` (throws VideoSetupError).
  std::unique_ptr<ModuleVideoWriter> (*open)(const std::filesystem::path& path,
                                             const VideoSettings& settings,
                                             files::OutputFiles& outputs);
};

inline constexpr const char* video_module_entry = "mode13_video_module";

}  // namespace formats
