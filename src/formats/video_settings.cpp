/*
 * Chooses a video's time base and checks its frame size.
 */
#include "formats/video_settings.h"

namespace formats {

VideoTimeBase video_time_base(const VideoSettings& settings) {
  if (settings.fps > 0) return {1, settings.fps};
  return {1, 25'175'000};
}

// Even sides let 4:2:0 chroma halve exactly: 320x200 gives 160x100.
bool valid_video_size(int width, int height) {
  return width >= 16 && height >= 16 && width <= 8192 && height <= 8192 && width % 2 == 0 &&
         height % 2 == 0;
}

}  // namespace formats
