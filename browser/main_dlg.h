// The browser's only window: a borderless child dialog inside the launcher's
// window (shown there through XEmbed, since the launcher is another
// process), hosting the page controller's web control. It obeys the
// launcher's messages, reports itself once with 11035, and watches for the
// launcher: 2 s after it opens and then every 3 s, a missing launcher window
// ends the message loop with exit code 0.
//
//   WM_COPYDATA code 1   place the window (child_layout x, y, width, height)
//   WM_COPYDATA code 2   navigate to the record's text
//   1524 / 1525          show / hide
//   WM_CLOSE             closes as IDCANCEL: exit code 2 (IDOK: 1); when the
//                        launcher window is gone by then (its end closes
//                        the embedded window too), exit code 0
// WM_COPYDATA from any process but the launcher's is ignored (logged).
//
// Thread-safety: GUI thread only.
#pragma once

#include <memory>

#include "browser/browser_ctrl.h"
#include "browser/child_layout.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"

namespace orvia {

class CMainDlg : public platform::ui::message_handler,
                 public platform::ui::message_filter,
                 public platform::ui::idle_handler {
 public:
  static constexpr unsigned kWatchdogTimer = 1;
  static constexpr unsigned kFirstCheckMs = 2000;
  static constexpr unsigned kCheckPeriodMs = 3000;

  // `ctrl` must not be empty; `loop` is the loop the dialog will run in and
  // must outlive the window.
  CMainDlg(std::shared_ptr<browser_ctrl> ctrl, platform::ui::message_loop* loop);
  ~CMainDlg() override;
  CMainDlg(const CMainDlg&) = delete;
  CMainDlg& operator=(const CMainDlg&) = delete;

  // Creates the dialog as a child of `parent` (the launcher window); false
  // when no window could be made.
  bool create(platform::ui::hwnd parent);
  void destroy();
  platform::ui::hwnd hwnd() const { return dialog_; }

  bool handle_message(platform::ui::window& w, unsigned msg, platform::ui::wparam wp, platform::ui::lparam lp,
                      platform::ui::lresult& result) override;
  bool pre_translate_message(const platform::ui::message& m) override;
  bool on_idle() override { return false; }

  // Places the window and its web control (launcher client coordinates).
  void move_to(int x, int y, int width, int height);
  const platform::gfx::rect& window_rect() const { return window_rect_; }

 private:
  void on_init_dialog(platform::ui::window& w);
  void set_icon(platform::ui::window& w);
  void on_destroy();
  void on_copy_data(const platform::ui::copy_data& record);
  void on_close_cmd(int id);
  void on_watchdog_tick(platform::ui::window& w);

  std::shared_ptr<browser_ctrl> ctrl_;
  platform::ui::message_loop* loop_;
  platform::ui::hwnd dialog_ = 0;
  platform::gfx::rect window_rect_;  // launcher client coordinates; zero until the first place record
  platform::gfx::rect ie_rect_;      // (0, 0, width, height)
  bool first_tick_ = true;
  bool filters_added_ = false;
};

}  // namespace orvia
