#include "effects/transitions.h"

namespace effects {

void start_none(const frame::IntroImage& /*image*/, hw::Bus& /*bus*/) {}

}  // namespace effects
