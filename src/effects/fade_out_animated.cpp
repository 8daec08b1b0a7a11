// The animated fade-out: the intro goes on running frame by frame while its palette darkens.

#include "effects/transitions.h"
#include "frame/program_sequence.h"

namespace effects {
namespace {

constexpr int steps = 64;

}  // namespace

void fade_out_animated(const frame::IntroImage& image, hw::Bus& bus) {
  for (int step = 1; step <= steps; ++step) {
    fade_down_step(image, bus);
    // A frame between each two steps, none after the last: 63 frames in all. The frame pass is
    // the main loop's, without its keyboard poll.
    if (step < steps) frame::frame_pass(image, bus);
  }
}

}  // namespace effects
