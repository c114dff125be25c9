// The launcher's image button for windows that compose their own picture
// (the reminder pop-up): a real child control that takes the mouse but does
// not paint itself; the parent draws it into its picture with draw(), from
// the normal, hover and pressed pictures (PNG). It reports to the parent:
// WM_MOUSEMOVE and WM_MOUSELEAVE with the command id as wParam, and
// WM_COMMAND with the id at once when pressed (the click is reported on
// press; the release sends nothing).
// GUI thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <string>

#include "platform/gfx/canvas.h"
#include "platform/gfx/image.h"
#include "ui/auto_scope_subclass.h"

namespace cube_ui {

class png_button : public auto_scope_subclass<png_button> {
 public:
  typedef boost::shared_ptr<png_button> smart_def;
  // The control id of every such button's control.
  enum : int { control_id = 16000 };

  // Loads the pictures (a missing one has size 0), then creates the control
  // (x, y, normal width, normal height) in `parent` and takes it over.
  png_button(platform::ui::hwnd parent, int x, int y, int command_id, const std::wstring& normal_path,
             const std::wstring& pressed_path, const std::wstring& hover_path);
  ~png_button() override;

  // Places the control over the picture and draws the picture of the
  // current state at (x, y): pressed or hover while the pointer is over
  // the button, else normal. Returns 1.
  int draw(platform::gfx::canvas& target);
  platform::gfx::rect rect() const { return rect_; }
  platform::ui::hwnd control() const { return control_; }
  bool hover() const { return hover_; }
  bool pressed() const { return pressed_; }

 protected:
  bool process_window_message(platform::ui::window& w, unsigned msg, platform::ui::wparam wp,
                              platform::ui::lparam lp, platform::ui::lresult& result) override;

 private:
  void load_images();

  platform::ui::hwnd parent_;
  int command_id_;
  int x_;
  int y_;
  platform::gfx::rect rect_{};
  platform::gfx::image normal_;
  platform::gfx::image pressed_image_;
  platform::gfx::image hover_image_;
  platform::ui::hwnd control_ = 0;
  bool hover_ = false;
  bool pressed_ = false;
  std::wstring normal_path_;
  std::wstring pressed_path_;
  std::wstring hover_path_;
};

}  // namespace cube_ui
