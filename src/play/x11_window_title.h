#pragma once
// The window's title as a window manager reads it on X11 (_NET_WM_NAME, UTF-8). SDL sets it
// only when Xlib can convert the title in the process's locale, which the C locale cannot do
// for any character past ASCII: a title with a dash of its own would keep the old one. So it is
// set here too, over a connection of its own.

#include <SDL.h>

#include <string>

namespace play {

// Nothing happens when the window is not on an X server.
void set_x11_window_title(SDL_Window* window, const std::string& title);

}  // namespace play
