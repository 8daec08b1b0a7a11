#include "effects/transitions.h"
#include "platform/vga_display.h"

namespace effects {
namespace {

constexpr hw::FarPtr screen{0xA000, 0x0000};

}  // namespace

void wipe_instant(const frame::IntroImage& image, hw::Bus& bus) {
  platform::screen_off(bus);
  bus.write_block(screen, image.picture_pixels());
  platform::screen_on(bus);
}

}  // namespace effects
