// The updater's message box: a modal dialog with the skin frame, an icon,
// one line of text, one or two skinned buttons ("我知道了", or "是" and
// "否"), and for error boxes a toggle that folds out a detail text (several
// lines, wrapped, scrolled inside its place when long).
//
// Kinds: 1 finish icon, 2 "!" icon, 3 error icon with the detail toggle;
// a kind above 16 asks for two buttons and drops bit 0x10 (18 is kind 2
// with "是" and "否"); any other number shows no icon.
//
// Runs on the GUI thread (the thread that brought the window layer up).
#pragma once

#include <boost/shared_ptr.hpp>

#include <string>

#include "common/skin_theme.h"
#include "platform/ui/window.h"
#include "ui/cube_bitmap.h"
#include "ui/cube_button.h"
#include "ui/cube_text_button.h"
#include "ui/dialog_border_base.h"

class cube_msgbox : public platform::ui::message_handler {
 public:
  // The controls of the box's template.
  enum : int { id_ok = 1, id_cancel = 2, id_toggle = 10001, id_detail = 10002 };
  // How much the box grows when its detail folds out.
  static constexpr int kUnfoldGrowth = 135;

  cube_msgbox(const std::wstring& text, int kind);
  ~cube_msgbox() override;
  cube_msgbox(const cube_msgbox&) = delete;
  cube_msgbox& operator=(const cube_msgbox&) = delete;

  void set_detail(const std::wstring& detail) { detail_ = detail; }

  // Shows the box modally over `parent` (may be 0) and returns the code it
  // ended with: 1 (OK, "是", "我知道了") or 2 (Cancel, "否", the close
  // button). Throws orvia::cube_ui_err when the frame pictures are missing
  // (the box is gone again by then). Called off the GUI thread, the GUI
  // thread shows the box (its loop must be running) and the caller waits.
  int do_modal(platform::ui::hwnd parent);
  // 1 when the user chose OK, "是" or "我知道了", else 0.
  int result() const { return result_ ? 1 : 0; }

  int kind() const { return kind_; }
  bool two_buttons() const { return two_buttons_; }
  bool folded() const { return folded_; }
  const std::wstring& caption() const { return caption_; }
  // The icon file of a kind under the theme folder, "" for none.
  static std::wstring icon_path(int kind);
  // The text's width estimate: 14 per character above code 254, 7 per other.
  static int text_width_estimate(const std::wstring& text);
  // The box's window rectangle on a screen of that size.
  static platform::gfx::rect box_rect(const std::wstring& text, platform::gfx::size screen);

  // While the box runs: its window, and its parts (for the tests).
  platform::ui::hwnd handle() const { return window_; }
  const cube_ui::dialog_border_base& skin() const { return skin_; }
  const cube_ui::cube_text_button* ok_button() const { return ok_.get(); }
  const cube_ui::cube_text_button* cancel_button() const { return cancel_.get(); }

  bool handle_message(platform::ui::window& w, unsigned msg, platform::ui::wparam wp, platform::ui::lparam lp,
                      platform::ui::lresult& result) override;

 private:
  int run_modal(platform::ui::hwnd parent);
  void create_template_controls(platform::ui::window& w);
  void on_init_dialog(platform::ui::window& w);
  void paint(platform::gfx::canvas& target, const platform::gfx::rect& client);
  void place_buttons(int y);
  void on_toggle();

  boost::shared_ptr<cube_ui::cube_text_button> ok_;
  boost::shared_ptr<cube_ui::cube_text_button> cancel_;
  boost::shared_ptr<cube_ui::cube_bitmap> icon_;
  cube_ui::cube_button toggle_;
  std::wstring text_;
  std::wstring caption_;
  std::wstring detail_;
  int kind_ = 0;
  bool two_buttons_ = false;
  bool result_ = false;
  bool folded_ = true;
  boost::shared_ptr<cube_ui::skin_theme> theme_;
  platform::gfx::rect window_rect_{};
  platform::gfx::rect toggle_rect_{};
  int wide_count_ = 0;
  int narrow_count_ = 0;
  cube_ui::dialog_border_base skin_;
  platform::ui::hwnd window_ = 0;
};
