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
};

// The mapped top-level windows, with their titles and screen rectangles.
std::vector<top_level> top_levels();

}  // namespace updater_test
