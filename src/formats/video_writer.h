#pragma once
// A video file of a run: pictures of the display and the speaker's samples, encoded and muxed
// through FFmpeg's libraries in three stages, the container (video_container.h), the picture
// (video_picture.h) and the encoding and muxing (video_encoder.h), the last two on threads of
// their own behind bounded queues, so that the emulation runs on while the encoder works. The
// container and its codecs follow the file's extension:
//   .mp4   H.264 (libx264) and AAC
//   .webm  VP9 (libvpx) and Opus
//   .mkv   FFV1 and FLAC, both lossless: every frame decodes to the scaled picture exactly
//   .gif   the GIF encoder, no sound: each frame carries the DAC as its palette and every pixel
//          is one of its entries, so the picture is exact (no dithering, no colour reduction)
// Each picture is drawn as the window draws it: the largest 4:3 view that fits the frame,
// centred on black, sharply scaled (whole-multiple repeat, only the rest smoothed); a GIF takes
// each output pixel's nearest emulated pixel instead, since a blend would be a colour its
// palette lacks. The file is written under a temporary name of the run's outputs, which renames
// it with the run's other files; until then, and on any failure, the final name is left alone
// and the temporary file is removed.
// The writer is built into the video module with FFmpeg's libraries (video_module.h); a run
// writes it through VideoFile (video_file.h), which opens the module.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "files/output_files.h"
#include "formats/video_settings.h"
#include "view/indexed_image.h"

namespace formats {

class VideoWriter {
 public:
  // Opens the encoders and a temporary file of `outputs` for `path`. Throws VideoSetupError.
  VideoWriter(const std::filesystem::path& path, const VideoSettings& settings,
              files::OutputFiles& outputs);
  ~VideoWriter();  // unless finished: stops the encoders and removes the temporary file
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  bool has_sound() const;

  // A picture shown from `pts` for `duration` (in the time base), after those given before.
  void add_picture(const view::IndexedImage& image, std::int64_t pts, std::int64_t duration);
  // The picture given last, again.
  void repeat_picture(std::int64_t pts, std::int64_t duration);
  // The next samples, at the settings' rate, full scale -1..1; ignored when the file has no
  // sound.
  void add_samples(std::span<const float> samples);

  // Encodes what is left and writes the trailer; the file takes its name when the outputs are
  // committed. Throws std::runtime_error (naming the file) when encoding or writing failed on
  // the way.
  void finish();

  std::uint64_t frames_added() const { return frames_added_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint64_t frames_added_ = 0;
};

}  // namespace formats
