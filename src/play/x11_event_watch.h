#pragma once
// Whether SDL's connection to the X server has anything for it: events Xlib has read and
// holds, or bytes waiting to be read. Without either, SDL's event pump (reads that find nothing
// and its own bookkeeping, a good part of a retrace's CPU time) would find no event; a look at
// the connection costs one system call. Elsewhere than on X11 there is always something to
// look for.

#include <SDL.h>

namespace play {

class X11EventWatch {
 public:
  explicit X11EventWatch(SDL_Window* window);

  bool news() const;

 private:
  void* display_ = nullptr;  // Xlib's Display, when the window is on X11
};

}  // namespace play
