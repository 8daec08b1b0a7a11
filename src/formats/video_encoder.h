#pragma once
// The encode-and-mux stage of a video file, in the shape of FFmpeg's doc/examples/mux.c: a
// picture or a frame of sound goes into its stream's encoder, and every packet the encoder gives
// back goes, its timestamps rescaled from the encoder's time base to its stream's, into the
// container's interleaving, one loop for both. A picture's packets last its frame's duration,
// the last one's too; the sound goes in frames of the encoder's size, each stamped by the
// samples before it, from 0.

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "formats/ffmpeg_objects.h"
#include "formats/video_container.h"

namespace formats {

class VideoEncoder {
 public:
  explicit VideoEncoder(VideoContainer& container, int sample_rate)
      : container_(container), sample_rate_(sample_rate) {}

  // A picture, its pts and duration set in the picture encoder's time base.
  void picture(AVFrame& frame);
  // The next samples, full scale -1..1; nothing when the file has no sound.
  void samples(std::span<const float> samples);
  // The sound that waits for a whole frame, the encoders emptied, the trailer written.
  void finish();

 private:
  // Sends `frame` (nullptr: the end) to the stream's encoder and writes every packet it gives.
  void encode(VideoStream& stream, AVFrame* frame);
  void send_samples(std::span<const float> samples);

  VideoContainer& container_;
  int sample_rate_;
  std::map<std::int64_t, std::int64_t> durations_;  // of pictures sent, by pts
  std::vector<float> pending_samples_;
  std::int64_t samples_sent_ = 0;
  PacketPtr packet_{av_packet_alloc()};
};

}  // namespace formats
