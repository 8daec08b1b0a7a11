#pragma once
// Stand-ins for operations that the player does not have yet. Each takes the place of the real
// operation in its table or in the frame and waits for retrace where the real one does, so the
// run keeps its pace; none draws more than the picture.

#include "frame/intro_image.h"
#include "hw/bus.h"

namespace frame {

// The frame operations.
void stand_in_scroller_update(const IntroImage& image, hw::Bus& bus);
void stand_in_bounce_step(const IntroImage& image, hw::Bus& bus);
// The picture rows under the band are copied into CompositeBuffer, and after the retrace wait
// to the screen: what the band shows while the scroll strip is empty.
void stand_in_composite_and_present(const IntroImage& image, hw::Bus& bus);
void stand_in_setup_font(const IntroImage& image, hw::Bus& bus);

}  // namespace frame
