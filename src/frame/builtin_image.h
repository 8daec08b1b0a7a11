#pragma once
// The built-in image: the values every fresh image holds, with a generated test-card picture
// whose palette runs each of grey, red, green and blue through all 64 levels, a song that plays
// from the start (the theme of Grieg's "In the Hall of the Mountain King"), and a scroll text that
// shows the scroller's commands at work, with a custom font of diamonds.

#include <cstdint>
#include <vector>

namespace frame {

std::vector<std::uint8_t> make_builtin_image();

}  // namespace frame
