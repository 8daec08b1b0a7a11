#pragma once
// The speaker music player: the song of the image, paced by the BIOS timer tick.

#include "frame/intro_image.h"
#include "hw/bus.h"

namespace music {

// MusicState's event_count from the SongHeader's, once, before the tick handler is installed.
void init_music(const frame::IntroImage& image);

}  // namespace music
