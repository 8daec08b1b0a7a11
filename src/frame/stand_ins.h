#pragma once
// Stand-ins for operations that the player does not have yet. Each takes the place of the real
// operation in its table or in the frame and waits for retrace where the real one does, so the
// run keeps its pace; none draws more than the picture.

#include "frame/intro_image.h"
#include "hw/bus.h"

namespace frame {

// Start transitions 1..3: the text screen stays as it is.
void stand_in_start_transition(const IntroImage& image, hw::Bus& bus);
// Picture transitions 1..9: the picture (or, at exit, colour 0) appears at once, as
// wipe_instant shows it.
void stand_in_picture_transition(const IntroImage& image, hw::Bus& bus);
// Picture transition 10: 64 retrace-paced steps with a frame between each two, the palette
// left as it is.
void stand_in_fade_out_animated(const IntroImage& image, hw::Bus& bus);

// The frame operations.
void stand_in_cycle_step(const IntroImage& image, hw::Bus& bus);
void stand_in_scroller_update(const IntroImage& image, hw::Bus& bus);
void stand_in_bounce_step(const IntroImage& image, hw::Bus& bus);
// The picture rows under the band are copied into CompositeBuffer, and after the retrace wait
// to the screen: what the band shows while the scroll strip is empty.
void stand_in_composite_and_present(const IntroImage& image, hw::Bus& bus);
void stand_in_setup_font(const IntroImage& image, hw::Bus& bus);

}  // namespace frame
