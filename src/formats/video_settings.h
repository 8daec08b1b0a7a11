#pragma once
// What a video file of a run is asked to be (video_writer.h): its frame, its rate, its codec
// and its sound's rate, and the rules they keep.

#include <stdexcept>
#include <string>

namespace formats {

// The file cannot be made as asked: an unknown extension, a codec FFmpeg lacks or options it
// refuses, a file that cannot be written, FFmpeg's libraries not installed.
class VideoSetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct VideoSettings {
  int width = 1440;
  int height = 1080;
  // Frames a second; 0 for one frame per display retrace (time base of the dot clock).
  int fps = 0;
  std::string video_codec;  // FFmpeg's encoder name; empty for the container's own
  int threads = 0;          // encoder threads; 0 lets FFmpeg choose
  int sample_rate = 0;      // of the sound given to add_samples
  // The sound stream's "comment" in the file's metadata (which speaker model made it); none
  // when empty.
  std::string sound_comment{};
};

// The time base of the pictures' timestamps: 1/25,175,000 s (a dot of the display) at fps 0,
// else 1/fps s. Samples are counted at the settings' sample rate.
struct VideoTimeBase {
  int num = 1;
  int den = 1;
};
VideoTimeBase video_time_base(const VideoSettings& settings);

// The picture frame sizes allowed: even on both axes (4:2:0 chroma), 16 to 8192.
bool valid_video_size(int width, int height);

}  // namespace formats
