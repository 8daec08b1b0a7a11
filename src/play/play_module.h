#pragma once
// The play module, mode13-play.so: the real-time front end (play_run.h) built with SDL's
// libraries and xcb's, which are linked there and nowhere else, so that only `mode13 play` loads
// them. The binary opens it (modules/module_loader.h) and finds its entry as the symbol
// mode13_play_module; both are of one build (its stamp), so they share these types as they are.

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "play/play_run.h"

namespace play {

struct PlayModule {
  // play_in_window. The module has its own copy of the libraries of mode13 it uses, the stop
  // signals' note among them (files/stop_signals.h), and its run looks at that copy: for the
  // play the module's handlers stand in for the binary's, a signal that the binary's noted
  // before (`stop_signal`, the binary's files::stop_signal) stops it before it starts, and one
  // that the module's noted is raised again for the binary's once they are back.
  PlayResult (*play_in_window)(const PlaySettings& settings,
                               std::span<const std::uint8_t> image_bytes,
                               const std::vector<std::string>& text_screen, std::ostream& out,
                               std::ostream& err, int (*stop_signal)());
};

inline constexpr const char* play_module_entry = "mode13_play_module";

}  // namespace play
