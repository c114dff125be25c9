// A reminder pop-up: a small top-most tool window at the right edge of the
// screen that slides up from the bottom of the work area (10 pixels every
// 20 ms), rests 10 seconds, fades out in 25 steps of 50 ms and closes. Its
// picture (background, icon, the text and a close button) is composed
// whole on every paint; a text longer than its box shows its start, cut
// with "…". The launcher keeps the pop-ups in a queue and tells
// each to show; a pop-up tells its owner (message 124678, wParam 1) when it
// has arrived, or when it is closed before it got there, so the next one
// may start.
// GUI thread only.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include "common/skin_theme.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/image.h"
#include "platform/ui/window.h"
#include "ui/png_button.h"

namespace kestin {

class msg_remind : public platform::ui::message_handler {
 public:
  typedef boost::shared_ptr<msg_remind> smart_def;
  enum : unsigned { timer_slide = 1001, timer_rest = 1002, timer_fade = 1003 };
  static constexpr int slide_step_px = 10;

  // Reads "skin_theme" from the process context.
  msg_remind(const std::wstring& text, const std::wstring& icon_path, platform::ui::hwnd owner, int command_id,
             int stack_offset);
  // Closes the window if it is still open.
  ~msg_remind() override;
  msg_remind(const msg_remind&) = delete;
  msg_remind& operator=(const msg_remind&) = delete;

  // Creates the window (no owner) and shows it; it starts to slide.
  bool show();
  // Destroys the window; the owner becomes 0.
  void close();

  void set_clickable(bool on) { clickable_ = on; }
  // 0 once the pop-up is gone: the launcher's sign.
  platform::ui::hwnd owner() const { return owner_; }
  platform::ui::hwnd handle() const { return window_; }
  bool arrived() const { return arrived_; }
  int stack_offset() const { return stack_offset_; }
  int target_y() const { return target_y_; }
  unsigned alpha() const { return alpha_; }
  const std::wstring& text() const { return text_; }

  bool handle_message(platform::ui::window& w, unsigned msg, platform::ui::wparam wp, platform::ui::lparam lp,
                      platform::ui::lresult& result) override;

 private:
  void on_init_dialog(platform::ui::window& w);
  void on_timer(platform::ui::window& w, unsigned id);
  void paint(platform::gfx::canvas& target);
  void repaint();

  platform::ui::hwnd owner_;
  int stack_offset_;
  int command_id_;
  bool clickable_ = false;
  bool hover_ = false;
  bool arrived_ = false;
  std::wstring text_;
  std::wstring icon_path_;
  cube_ui::skin_theme* theme_ = nullptr;
  platform::gfx::image background_;
  platform::gfx::image icon_;
  boost::shared_ptr<cube_ui::png_button> close_button_;
  platform::ui::hwnd window_ = 0;
  int screen_width_ = 0;
  int screen_height_ = 0;
  int allowance_ = 0;
  int x_ = 0, y_ = 0, target_y_ = 0, width_ = 0, height_ = 0;
  unsigned alpha_ = 255;
  platform::gfx::font font_;
  platform::gfx::rect text_box_;
  platform::gfx::rect measured_box_;
};

}  // namespace kestin
