// The top-level windows of the test's X server as other processes made
// them: found by title, watched and focused the way the tests of the
// launcher and the updater need. The private X server runs no window
// manager, so the top levels are the root window's own children.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "platform/gfx/geometry.h"

namespace test_support {

struct top_level {
  std::string title;  // UTF-8 (_NET_WM_NAME, else WM_NAME)
  platform::gfx::rect rect;
  unsigned long id = 0;  // the X window
};

// A window's title, UTF-8; "" when it has none.
std::string x_window_title(Display* display, unsigned long window);

// The mapped top-level windows, with their titles and screen rectangles,
// bottom of the stack first. Without a display, on a connection of its own.
std::vector<top_level> top_levels(Display* display);
std::vector<top_level> top_levels();

// Whether the top-level window `id` is still mapped.
bool top_level_shows(Display* display, unsigned long id);
bool top_level_shows(unsigned long id);

// Gives the keyboard focus to the mapped top-level titled `title` (UTF-8),
// as a window manager does when a person clicks a window; false when there
// is none.
bool focus_top_level(const std::string& title);

}  // namespace test_support
