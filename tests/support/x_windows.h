// The top-level windows of the X server as another process made them:
// what the tests need to find the updater's windows and boxes.
#pragma once

#include <string>
#include <vector>

#include "platform/gfx/geometry.h"

namespace updater_test {

struct top_level {
  std::string title;  // UTF-8 (_NET_WM_NAME)
  platform::gfx::rect rect;
  unsigned long id = 0;  // the X window
};

// The mapped top-level windows, with their titles and screen rectangles.
std::vector<top_level> top_levels();

// Gives the keyboard focus to the mapped top-level titled `title` (UTF-8),
// as a window manager does when a person clicks a window; false when there
// is none. The private X server of the tests runs no window manager.
bool focus_top_level(const std::string& title);

}  // namespace updater_test
