#include "play/x11_event_watch.h"

#include <poll.h>

// Last: Xlib's macros (None, Bool, Status) would clash with the names above.
#include <SDL_syswm.h>

namespace play {

X11EventWatch::X11EventWatch(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    display_ = info.info.x11.display;
  }
}

bool X11EventWatch::news() const {
  if (display_ == nullptr) return true;
  Display* display = static_cast<Display*>(display_);
  if (QLength(display) > 0) return true;
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  return poll(&connection, 1, 0) != 0;  // an error too is for SDL to find
}

}  // namespace play
