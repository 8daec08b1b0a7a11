// The animated fade-out: the intro goes on running frame by frame while its palette darkens.

#include "effects/transitions.h"

namespace effects {
namespace {

constexpr int steps = 64;

}  // namespace

void fade_out_animated(const image::IntroImage& image, hw::Bus& bus, FrameOperation frame) {
  for (int step = 1; step <= steps; ++step) {
    fade_down_step(image, bus);
    // A frame between each two steps, none after the last: 63 frames in all.
    if (step < steps) frame(image, bus);
  }
}

}  // namespace effects
