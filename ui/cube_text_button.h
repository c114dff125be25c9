// A push button drawn from a three-state image strip (normal, hover,
// pressed, side by side) with its text over it. It takes over an existing
// owner-drawn button of a dialog (the control keeps its id) and sizes it to
// one state of the strip; a click reaches the dialog as WM_COMMAND with the
// id and BN_CLICKED when the button is released over itself.
// GUI thread only. Must outlive its attachment (the destructor detaches).
#pragma once

#include <string>

#include "platform/ui/ui_records.h"
#include "platform/ui/window.h"
#include "ui/cube_bitmap.h"

namespace cube_ui {

class cube_text_button : public platform::ui::message_handler {
 public:
  // Loads the strip with the key colour magenta (a missing strip leaves
  // state size 0 and the button shows only its text). `font_weight` and
  // `font_height` are the designed LOGFONT numbers (face "Arial").
  cube_text_button(const std::wstring& text, const std::wstring& strip_path, const std::wstring& tooltip,
                   gfx::colour text_colour, int font_weight, int font_height);
  ~cube_text_button() override;
  cube_text_button(const cube_text_button&) = delete;
  cube_text_button& operator=(const cube_text_button&) = delete;

  // Attaches to the owner-drawn button `control` and sizes it to one state
  // (when the strip was loaded). False when `control` is no window here.
  bool subclass_window(platform::ui::hwnd control);
  platform::ui::hwnd handle() const { return control_; }

  int state_width() const { return state_width_; }
  int state_height() const { return state_height_; }
  const std::wstring& text() const { return text_; }
  const std::wstring& tooltip() const { return tooltip_; }
  // 0 normal, 1 hover, 2 pressed: the strip part drawn last.
  int last_drawn_state() const { return last_drawn_state_; }

  bool handle_message(platform::ui::window& w, unsigned msg, platform::ui::wparam wp, platform::ui::lparam lp,
                      platform::ui::lresult& result) override;

 private:
  void paint(const platform::ui::draw_item& item);

  std::wstring text_;
  std::wstring tooltip_;
  gfx::font font_;
  gfx::colour text_colour_;
  gfx::image strip_;  // the image list: three states of state_width_
  int state_width_ = 0;
  int state_height_ = 0;
  platform::ui::hwnd control_ = 0;
  bool hover_ = false;
  int last_drawn_state_ = -1;
};

}  // namespace cube_ui
