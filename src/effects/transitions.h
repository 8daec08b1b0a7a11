#pragma once
// Screen effects: the whole-palette operations, the picture wipes and the text-screen start
// transitions. Each is an entry of a transition table or a step of the program sequence.

#include "frame/intro_image.h"
#include "hw/bus.h"

namespace effects {

// Start transition 0: the text screen stays as it is.
void start_none(const frame::IntroImage& image, hw::Bus& bus);

// All 256 DAC entries from the picture palette.
void load_picture_palette(const frame::IntroImage& image, hw::Bus& bus);

// Picture transition 0: display blanked, all 64,000 picture pixels to the screen, display
// shown.
void wipe_instant(const frame::IntroImage& image, hw::Bus& bus);

}  // namespace effects
