// An owner-drawn push button with separate normal, pressed and hover
// pictures, stretched over the control. It takes over an existing
// owner-drawn button; the dialog reflects the button's WM_DRAWITEM back to
// it (the window layer's default handling does), which paints it.
// GUI thread only. Must outlive its attachment (the destructor detaches).
#pragma once

#include <string>

#include "platform/ui/window.h"
#include "ui/cube_bitmap.h"

namespace cube_ui {

class cube_button : public platform::ui::message_handler {
 public:
  cube_button() = default;
  ~cube_button() override;
  cube_button(const cube_button&) = delete;
  cube_button& operator=(const cube_button&) = delete;

  bool subclass_window(platform::ui::hwnd control);
  platform::ui::hwnd handle() const { return control_; }

  // Frees and loads the three pictures (a JPG over magenta); returns the
  // result of the last load, the hover picture's.
  bool load_states(const std::wstring& normal, const std::wstring& pressed, const std::wstring& hover);
  int normal_width() const { return normal_.width(); }
  int normal_height() const { return normal_.height(); }

  // Which picture the last paint used: 0 normal, 1 hover, 2 pressed, -1
  // none yet (or the button face, with no picture loaded).
  int last_drawn_state() const { return last_drawn_state_; }

  bool handle_message(platform::ui::window& w, unsigned msg, platform::ui::wparam wp, platform::ui::lparam lp,
                      platform::ui::lresult& result) override;

 private:
  bool sync_pushed_state(platform::ui::window& w);

  cube_bitmap normal_;
  cube_bitmap pressed_;
  cube_bitmap hover_;
  bool tracking_ = false;  // leave tracking is on: the pointer is over the button
  bool pressing_ = false;  // a press is in progress
  platform::ui::hwnd control_ = 0;
  int last_drawn_state_ = -1;
};

}  // namespace cube_ui
