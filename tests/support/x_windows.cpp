#include "tests/updater/x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace updater_test {

namespace gfx = platform::gfx;

namespace {

std::string title_of(Display* d, Window w) {
  const Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &items, &after, &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), items);
    XFree(data);
  }
  return title;
}

}  // namespace

bool focus_top_level(const std::string& title) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned count = 0;
  bool focused = false;
  if (XQueryTree(d, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !focused; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
      if (title_of(d, children[i]) != title) continue;
      XSetInputFocus(d, children[i], RevertToPointerRoot, CurrentTime);
      focused = true;
    }
    XFree(children);
  }
  XSync(d, False);
  XCloseDisplay(d);
  return focused;
}

std::vector<top_level> top_levels() {
  std::vector<top_level> found;
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return found;
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
      const std::string title = title_of(d, children[i]);
      found.push_back(top_level{title, gfx::rect{a.x, a.y, a.x + a.width, a.y + a.height}, children[i]});
    }
    XFree(children);
  }
  XCloseDisplay(d);
  return found;
}

}  // namespace updater_test
