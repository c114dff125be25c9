/*
 * Opens its own connection on each call, walks the root window's children and keeps the viewable
 * ones, so each result is a fresh snapshot.
 */
#include "tests/updater/x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace updater_test {

namespace gfx = platform::gfx;

std::vector<top_level> top_levels() {
  std::vector<top_level> found;
  // Without a display the caller gets an empty list, just as when no window is viewable.
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return found;
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned count = 0;
  const Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  if (XQueryTree(d, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      std::string title;
      // The length 1024 counts 32-bit units, so at most 4096 bytes are read; a window without this
      // property stays in the list with an empty title.
      if (XGetWindowProperty(d, children[i], net_name, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
              Success &&
          data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
      }
      found.push_back(top_level{title, gfx::rect{a.x, a.y, a.x + a.width, a.y + a.height}});
    }
    XFree(children);
  }
  XCloseDisplay(d);
  return found;
}

}  // namespace updater_test
