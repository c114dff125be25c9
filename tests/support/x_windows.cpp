/*
 * Reads the direct children of the X root window into a list of titles, screen rectangles and ids,
 * and answers the other questions from a fresh copy of that list. Calls given no display open a
 * connection just for the call, so a server that cannot be reached looks the same as one without
 * windows.
 */
#include "tests/support/x_windows.h"

#include <X11/Xatom.h>

#include <algorithm>

namespace test_support {

namespace gfx = platform::gfx;

std::string x_window_title(Display* d, unsigned long w) {
  const Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  // The length counts 32-bit units, so at most 4096 bytes of title are read.
  if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &items, &after, &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), items);
    XFree(data);
    return title;
  }
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name != nullptr) {
    title = name;
    XFree(name);
  }
  return title;
}

std::vector<top_level> top_levels(Display* d) {
  std::vector<top_level> found;
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    // The parent is the root, so x and y are already screen coordinates; the size leaves out the
    // window's border.
    found.push_back(
        top_level{x_window_title(d, children[i]), gfx::rect::from_size(a.x, a.y, a.width, a.height), children[i]});
  }
  if (children != nullptr) XFree(children);
  return found;
}

std::vector<top_level> top_levels() {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return {};
  std::vector<top_level> found = top_levels(d);
  XCloseDisplay(d);
  return found;
}

namespace {
bool holds(const std::vector<top_level>& all, unsigned long id) {
  return std::any_of(all.begin(), all.end(), [&](const top_level& t) { return t.id == id; });
}
}  // namespace

bool top_level_shows(Display* d, unsigned long id) { return holds(top_levels(d), id); }

bool top_level_shows(unsigned long id) { return holds(top_levels(), id); }

bool focus_top_level(const std::string& title) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  bool focused = false;
  for (const top_level& t : top_levels(d)) {
    // Titles must match exactly; of several equal ones the lowest in the stack gets the focus.
    if (t.title != title) continue;
    XSetInputFocus(d, t.id, RevertToPointerRoot, CurrentTime);
    focused = true;
    break;
  }
  // Waits until the server has handled the focus request, so input sent afterwards from another
  // connection comes after it.
  XSync(d, False);
  XCloseDisplay(d);
  return focused;
}

}  // namespace test_support
