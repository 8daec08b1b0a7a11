/*
 * Sets a window's title on X11 by writing its _NET_WM_NAME property over a short-lived xcb
 * connection to the display SDL uses; on other video systems it does nothing.
 */
#include "play/x11_window_title.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

// Last: Xlib's macros (None, Bool, Status) would clash with the names above.
#include <SDL_syswm.h>

namespace play {
namespace {

// Waits for the server's answer; a failed request gives XCB_ATOM_NONE, which the caller must test
// for.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t found = reply->atom;
  std::free(reply);
  return found;
}

}  // namespace

void set_x11_window_title(SDL_Window* window, const std::string& title) {
  SDL_SysWMinfo info;
  // SDL checks this version before filling the struct, so it has to be set first.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  const char* name = DisplayString(info.info.x11.display);
  if (name == nullptr) return;
  xcb_connection_t* c = xcb_connect(name, nullptr);
  if (xcb_connection_has_error(c) == 0) {
    const xcb_atom_t wm_name = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    if (wm_name != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE) {
      // Format 8 makes the length a count of bytes, not characters: a UTF-8 "é" counts as 2.
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(info.info.x11.window),
                          wm_name, utf8, 8, static_cast<std::uint32_t>(title.size()), title.data());
      // Held until the server has it: the connection closes next.
      std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
  }
  // Needed after a failed connect too: xcb_connect returns an object to release even then.
  xcb_disconnect(c);
}

}  // namespace play
