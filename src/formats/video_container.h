#pragma once
// The container stage of a video file: the muxer the file's extension picks, a stream for the
// picture and (but in a GIF) one for the sound, each with its encoder set up as the container
// wants it, as FFmpeg's doc/examples/mux.c adds and opens its streams; the file a temporary one
// of the run's outputs, its header written at once and its trailer at the end.
//   .mp4   H.264 (libx264) and AAC, the index at the front
//   .webm  VP9 (libvpx) and Opus
//   .mkv   FFV1 and FLAC, both lossless
//   .gif   the GIF encoder, no sound: every frame whole, in a palette

#include <cstdint>
#include <filesystem>
#include <string>

#include "files/output_files.h"
#include "formats/ffmpeg_objects.h"
#include "formats/video_writer.h"

namespace formats {

// One stream of the file and its encoder: mux.c's OutputStream.
struct VideoStream {
  CodecContextPtr encoder;
  AVStream* stream = nullptr;
  // Added to the timestamps of its packets, in the stream's time base.
  std::int64_t ts_offset = 0;
  // The sound: samples a frame of the encoder takes.
  int frame_samples = 0;
};

class VideoContainer {
 public:
  // Opens the encoders, a temporary file of `outputs` for `path` and writes the header. Throws
  // VideoSetupError naming the file.
  VideoContainer(const std::filesystem::path& path, const VideoSettings& settings,
                 files::OutputFiles& outputs);
  // Unless finished: the encoders closed quietly with what they still hold, the file closed
  // and its temporary name removed.
  ~VideoContainer();
  VideoContainer(const VideoContainer&) = delete;
  VideoContainer& operator=(const VideoContainer&) = delete;

  VideoStream& picture() { return picture_; }
  // The sound's stream; none in a GIF.
  VideoStream* sound() { return sound_.encoder != nullptr ? &sound_ : nullptr; }

  // A packet of `stream`, its timestamps in the encoder's time base, into the muxer's
  // interleaving: rescaled to the stream's time base, moved by its offset. Throws
  // std::runtime_error naming the file.
  void write(VideoStream& stream, AVPacket& packet);
  // The trailer written and the file closed, to take its name with the outputs. Throws
  // std::runtime_error naming the file.
  void finish();

  const std::filesystem::path& path() const { return path_; }
  [[noreturn]] void fail(const std::string& what, int code) const;

 private:
  void open(files::OutputFiles& outputs);
  // What is left of a file not finished goes: the encoders, the muxer, the temporary file.
  void abandon();
  [[noreturn]] void fail_setup(const std::string& message) const;
  void open_picture(const char* name);
  void open_sound(const char* name);
  bool muxer_leaves_codec_delay() const;
  std::int64_t opus_codec_delay() const;
  void close();

  std::filesystem::path path_;
  VideoSettings settings_;
  std::filesystem::path temporary_;
  AVFormatContext* format_ = nullptr;
  VideoStream picture_;
  VideoStream sound_;
  bool finished_ = false;
};

}  // namespace formats
