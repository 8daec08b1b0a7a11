#include "music/music.h"

namespace music {

void init_music(const frame::IntroImage& image) {
  image.event_count() = image.song_event_count();
}

}  // namespace music
