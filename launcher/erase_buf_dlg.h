// The clean-up dialog (the strip's third button): asks whether to clear the
// assistant's HTTP cache and delete the browsers' cookies, does it through
// the assistant environment and says what it did: "清理完毕" only when all
// that was asked is done. Cookies are not deleted while a farm window runs
// (its browser holds its cookie files open); the box says so. Drawn with the
// skin kit: the dialogs' skin frame captioned "设置" and a skinned OK button.
// GUI thread only.
#pragma once

#include <memory>

#include "common/skin_theme.h"
#include "platform/ui/window.h"
#include "ui/cube_text_button.h"
#include "ui/dialog_border_base.h"

namespace kestin {

class erase_buf_dlg : public platform::ui::message_handler {
 public:
  enum : int { id_clear_cache = 1012, id_delete_cookie = 1013 };
  static constexpr int width = 300;
  static constexpr int height = 150;

  // Reads "skin_theme" from the process context. `farm_windows`: how many
  // browsers of game accounts run now.
  explicit erase_buf_dlg(int farm_windows = 0);
  ~erase_buf_dlg() override;
  erase_buf_dlg(const erase_buf_dlg&) = delete;
  erase_buf_dlg& operator=(const erase_buf_dlg&) = delete;

  // Runs the dialog modally over `owner`; returns how it ended (IDCANCEL).
  int do_modal(platform::ui::hwnd owner);
  platform::ui::hwnd handle() const { return window_; }

  bool handle_message(platform::ui::window& w, unsigned msg, platform::ui::wparam wp, platform::ui::lparam lp,
                      platform::ui::lresult& result) override;

 private:
  void on_init_dialog(platform::ui::window& w);
  void on_ok(platform::ui::window& w);

  cube_ui::dialog_border_base skin_;
  cube_ui::skin_theme* theme_;
  std::unique_ptr<cube_ui::cube_text_button> ok_;
  platform::ui::hwnd window_ = 0;
  const int farm_windows_;
};

}  // namespace kestin
