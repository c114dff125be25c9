// The records some messages carry by pointer in lParam or wParam.
#pragma once

#include "platform/gfx/geometry.h"
#include "platform/ui/messages.h"

namespace platform::gfx {
class canvas;
}

namespace platform::ui {

// WM_DRAWITEM (to the owner, wParam = control id) and its reflected form
// OCM_DRAWITEM (to the control): an owner-drawn button asks to be painted.
struct draw_item {
  int control_id = 0;
  hwnd control = 0;
  unsigned state = 0;  // ODS_SELECTED while pressed, ODS_FOCUS
  gfx::rect area;      // the control's own coordinates
  gfx::canvas* target = nullptr;
};

// WM_NCCALCSIZE with wParam 1: rects[0] is the window rectangle on entry and
// the client rectangle on return (same coordinates).
struct nc_calc_size {
  gfx::rect rects[3];
};

// WM_GETMINMAXINFO.
struct min_max_info {
  gfx::point min_track_size;
  gfx::point max_track_size;
};

}  // namespace platform::ui
