#pragma once
// The video of a headless run (formats/video_file.h). At the native rate each retrace is a
// frame, stamped with its virtual time on the dot clock: a retrace whose picture changed brings
// its picture, every other one repeats the last. At 60, 50 or 30 frames a second output frame j
// shows the picture of the retrace last begun before its moment j / fps (the screen the intro
// starts from before the first one). The sound is the run's samples from power-on, the same the
// WAV file has, so picture and sound keep to the sample over any length. Pictures and sound go
// to the writer in time order: the pictures shown before a piece of sound go ahead of it.

#include <cstdint>
#include <filesystem>

#include "files/output_files.h"
#include "formats/video_file.h"
#include "run/sink.h"

namespace render {

class VideoSink final : public run::Sink {
 public:
  // Opens the encoders and a temporary file of `outputs` for `path` (throws
  // formats::VideoSetupError).
  VideoSink(const std::filesystem::path& path, const formats::VideoSettings& settings,
            files::OutputFiles& outputs);

  Takes takes() const override { return {.frames = true, .samples = true}; }
  void on_frame(const run::Frame& frame) override;
  void on_samples(const run::Samples& samples) override;
  // The last pictures, then the file is finished, to take its name with the outputs; a run the
  // machine stopped leaves the file to be abandoned. Throws std::runtime_error.
  void on_end(const run::RunEnd& end) override;

  std::uint64_t frames() const { return writer_.frames_added(); }
  std::uint64_t samples() const { return samples_; }
  bool has_sound() const { return writer_.has_sound(); }

 private:
  // Every picture shown from before `before`: at the native rate the retraces begun before it,
  // at a fixed rate the output frames whose moment falls before it.
  void pictures_before(pc::Nanoseconds before);
  void send_shown(std::int64_t pts, std::int64_t duration);

  formats::VideoSettings settings_;
  formats::VideoFile writer_;
  view::IndexedImage shown_;        // the picture the display shows now
  bool shown_sent_ = false;         // shown_ has gone to the writer: the next frame repeats it
  std::uint64_t next_retrace_ = 0;  // at the native rate: the next retrace to send
  std::uint64_t next_output_ = 0;   // at a fixed rate: the next output frame
  std::uint64_t samples_ = 0;
};

}  // namespace render
