#pragma once
// The titles of the windows on the tests' X server, as another client (a window manager, a
// task bar) reads them: each top-level window's _NET_WM_NAME in UTF-8, or its WM_NAME.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace test_support {

inline std::vector<std::string> x_window_titles(const std::string& display_name) {
  std::vector<std::string> titles;
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return titles;
  const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  // SDL's window may sit below a frame of a window manager's: every window of the tree counts.
  std::vector<Window> pending{DefaultRootWindow(display)};
  while (!pending.empty()) {
    const Window window = pending.back();
    pending.pop_back();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, net_wm_name, 0, 4096, False, utf8, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && count > 0) {
      titles.emplace_back(reinterpret_cast<const char*>(data), count);
    } else {
      char* name = nullptr;
      if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        titles.emplace_back(name);
        XFree(name);
      }
    }
    if (data != nullptr) XFree(data);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &n) != 0) {
      for (unsigned int k = 0; k < n; ++k) pending.push_back(children[k]);
      if (children != nullptr) XFree(children);
    }
  }
  XCloseDisplay(display);
  return titles;
}

}  // namespace test_support
