#include "effects/transitions.h"
#include "platform/vga_display.h"

namespace effects {

void load_picture_palette(const frame::IntroImage& image, hw::Bus& bus) {
  platform::set_dac_block(bus, 0, 256, image.picture_palette());
}

}  // namespace effects
