#pragma once
// The built-in image: the demo intro that the player plays when it is given no image. It is
// built from its sources in assets/demo with mode13 build when mode13 itself is built, and its
// bytes are compiled in (library mode13_builtin).

#include <cstdint>
#include <vector>

namespace image {

std::vector<std::uint8_t> make_builtin_image();

}  // namespace image
