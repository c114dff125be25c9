// The controls of a dialog template, made by the dialog itself while it
// initialises (the window layer has no resource templates).
#pragma once

#include <string>

#include "platform/ui/window.h"

namespace cube_ui {

// Creates control `id` of `kind` in `dialog` at `bounds` (the dialog's client
// coordinates); 0 when it could not be made.
inline platform::ui::hwnd add_template_control(platform::ui::hwnd dialog, platform::ui::control_kind kind, int id,
                                               const std::wstring& text, const platform::gfx::rect& bounds) {
  platform::ui::window_options c;
  c.kind = platform::ui::window_kind::control;
  c.control = kind;
  c.parent = dialog;
  c.control_id = id;
  c.title = text;
  c.bounds = bounds;
  return platform::ui::create_window(c);
}

}  // namespace cube_ui
