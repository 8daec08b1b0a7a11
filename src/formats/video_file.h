#pragma once
// A video file of a run, as the headless front end writes it: a VideoWriter (video_writer.h) of
// the video module (video_module.h), which the first VideoFile opens, and with it FFmpeg's
// libraries; a run without a video never loads them. Its operations are the writer's.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "files/output_files.h"
#include "formats/video_module.h"
#include "formats/video_settings.h"
#include "view/indexed_image.h"

namespace formats {

class VideoFile {
 public:
  // Opens the video module, then the encoders and a temporary file of `outputs` for `path`.
  // Throws VideoSetupError, also when the module or a library it needs cannot be had ("--video
  // needs FFmpeg's libraries: libavformat59 is not installed").
  VideoFile(const std::filesystem::path& path, const VideoSettings& settings,
            files::OutputFiles& outputs);

  bool has_sound() const { return writer_->has_sound(); }
  void add_picture(const view::IndexedImage& image, std::int64_t pts, std::int64_t duration) {
    writer_->add_picture(image, pts, duration);
  }
  void repeat_picture(std::int64_t pts, std::int64_t duration) {
    writer_->repeat_picture(pts, duration);
  }
  void add_samples(std::span<const float> samples) { writer_->add_samples(samples); }
  void finish() { writer_->finish(); }
  std::uint64_t frames_added() const { return writer_->frames_added(); }

 private:
  std::unique_ptr<ModuleVideoWriter> writer_;
};

}  // namespace formats
