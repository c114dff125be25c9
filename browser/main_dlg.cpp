/*
 * Runs the dialog window that hosts the browser control inside the launcher's window. Its creation
 * message starts the controller, hooks the message loop, reports the window to the launcher and
 * starts the watchdog timer. After that, WM_COPYDATA records from the launcher place the window or
 * navigate the page. The loop is told to quit either by a close command or by the watchdog finding
 * no launcher window.
 */
#include "browser/main_dlg.h"

#include <algorithm>

#include "browser/child_messages.h"
#include "browser/launcher_link.h"
#include "browser/tarvin_env.h"
#include "common/skin_theme.h"
#include "platform/context/xlogger.h"
#include "platform/winmsg/window_messages.h"

namespace orvia {

namespace ui = platform::ui;

// The controller is used without a null check and must exist; the loop may be null, and then no
// filter or idle handler is added.
CMainDlg::CMainDlg(std::shared_ptr<browser_ctrl> ctrl, ui::message_loop* loop) : ctrl_(std::move(ctrl)), loop_(loop) {}

// Destroying the window here lets on_destroy still reach ctrl_ and loop_, which are members and
// live until this body ends.
CMainDlg::~CMainDlg() { destroy(); }

bool CMainDlg::create(ui::hwnd parent) {
  ui::window_options options;
  options.kind = ui::window_kind::child_dialog;
  options.parent = parent;
  options.handler = this;
  options.bounds = platform::gfx::rect{};
  dialog_ = ui::create_window(options);
  return dialog_ != 0;
}

// After on_close_cmd the handle is still set though its window is gone, hence the is_window test.
void CMainDlg::destroy() {
  if (dialog_ && ui::is_window(dialog_)) ui::destroy_window(dialog_);
  dialog_ = 0;
}

bool CMainDlg::handle_message(ui::window& w, unsigned msg, ui::wparam wp, ui::lparam lp, ui::lresult& result) {
  switch (msg) {
    case ui::WM_INITDIALOG:
      on_init_dialog(w);
      result = 1;
      return true;
    case ui::WM_DESTROY:
      on_destroy();
      result = 0;
      return true;
    case ui::WM_SIZE:
    case ui::WM_ERASEBKGND:
      result = 1;
      return true;
    case ui::WM_COPYDATA:
      // The result is 1 even for a record that is ignored, so the sender cannot tell from it
      // whether the record was used.
      if (lp) on_copy_data(*reinterpret_cast<const ui::copy_data*>(lp));
      result = 1;
      return true;
    case ui::WM_COMMAND: {
      const int id = static_cast<int>(ui::low_word(wp));
      if (id != ui::IDOK && id != ui::IDCANCEL) return false;
      on_close_cmd(id);
      result = 0;
      return true;
    }
    case child_messages::show_item:
      w.show(ui::SW_SHOW);
      result = 1;
      return true;
    case child_messages::hide_item:
      w.show(ui::SW_HIDE);
      result = 1;
      return true;
    case ui::WM_TIMER:
      if (wp != kWatchdogTimer) return false;
      on_watchdog_tick(w);
      result = 0;
      return true;
    default:
      return false;
  }
}

void CMainDlg::on_init_dialog(ui::window& w) {
  dialog_ = w.handle();
  set_icon(w);
  if (loop_) {
    loop_->add_filter(this);
    loop_->add_idle_handler(this);
    filters_added_ = true;
  }
  ie_rect_ = platform::gfx::rect{0, 0, window_rect_.width(), window_rect_.height()};
  ctrl_->create(dialog_, ie_rect_);
  w.set_text(L"Velmora_Item_Browser");
  launcher_link::ins().report_window(dialog_);
  // The window may have been destroyed during the steps above, so it is checked before the timer
  // starts.
  if (ui::is_window(dialog_)) w.set_timer(kWatchdogTimer, kFirstCheckMs);
}

void CMainDlg::set_icon(ui::window& w) {
  // Icon 128 of the assistant's theme, as big and small window icon.
  const cube_ui::skin_theme theme{tarvin_env::ins()->kestin_conf_ptr()->themes_path(),
                                  cube_ui::skin_theme::assistant_theme};
  const std::wstring icon = theme.theme_file(cube_ui::skin_theme::icon_128_big);
  const platform::gfx::image big = platform::gfx::image::load(icon);
  if (big.empty()) {
    XLOG_ERR(::log_ins(log_def::main_log)) << L"no window icon: " << icon;
  }
  w.set_icon(big, platform::gfx::image::load(theme.theme_file(cube_ui::skin_theme::icon_128_small)));
}

void CMainDlg::on_destroy() {
  ctrl_->close();
  if (filters_added_ && loop_) {
    loop_->remove_filter(this);
    loop_->remove_idle_handler(this);
    filters_added_ = false;
  }
}

void CMainDlg::on_copy_data(const ui::copy_data& record) {
  if (!launcher_link::ins().from_launcher()) {
    XLOG_ERR(::log_ins(log_def::main_log)) << L"WM_COPYDATA from process " << platform::message_sender_process_id()
                                           << L", not the launcher's: ignored";
    return;
  }
  child_layout layout;
  // Unknown record codes are dropped without a log line; only a known code with too little data is
  // logged.
  if (record.dwData != child_layout::kPlace && record.dwData != child_layout::kNavigate) return;
  if (!read_child_layout(record, layout)) {
    XLOG_ERR(::log_ins(log_def::main_log)) << L"short layout record of " << record.cbData << L" bytes: ignored";
    return;
  }
  if (record.dwData == child_layout::kPlace) {
    move_to(layout.x, layout.y, layout.width, layout.height);
  } else if (!layout.text.empty()) {
    ctrl_->navigate_url(layout.text);
  }
}

void CMainDlg::move_to(int x, int y, int width, int height) {
  // Negative sizes become 0, so a width of -5 gives an empty rectangle rather than an inverted
  // one.
  width = std::max(0, width);
  height = std::max(0, height);
  window_rect_ = platform::gfx::rect::from_size(x, y, width, height);
  if (ui::window* w = ui::find_local_window(dialog_)) w->move(x, y, width, height, true);
  // The control's rectangle is relative to the dialog, so it starts at 0,0 whatever x and y are.
  ie_rect_ = platform::gfx::rect{0, 0, width, height};
  ctrl_->move(0, 0, width, height);
}

// Offers keyboard and mouse messages to the hosted control before normal dispatch; true means the
// control consumed the message.
bool CMainDlg::pre_translate_message(const ui::message& m) {
  const bool key = m.id >= 0x100 && m.id <= 0x109;
  const bool mouse = m.id >= 0x200 && m.id <= 0x20D;
  if (!key && !mouse) return false;
  ui::hwnd child = ui::focus_window();
  if (!child || child == dialog_) return false;
  // Climbs from the focus window to the direct child of the dialog. With the focus in B, inside A,
  // inside the dialog, the first pass moves to A and the second stops there. A focus outside the
  // dialog ends at a window that is not local, and nothing is forwarded.
  for (;;) {
    ui::window* w = ui::find_local_window(child);
    if (!w) return false;
    if (w->parent() == dialog_) break;
    child = w->parent();
  }
  // The message is sent, not posted, so the pointer to m stays valid while the child handles it.
  return ui::send_message(child, ui::WM_FORWARDMSG, 0, reinterpret_cast<ui::lparam>(&m)) != 0;
}

void CMainDlg::on_close_cmd(int id) {
  // The launcher's end also ends the embedding, which closes the window
  // like a WM_CLOSE: that is the launcher gone, as the watchdog sees it.
  const int code = launcher_link::present() ? id : 0;
  ctrl_->close();
  if (dialog_ && ui::is_window(dialog_)) {
    // The timer is stopped first, so that no later tick posts a second quit with code 0.
    if (ui::window* w = ui::find_local_window(dialog_)) w->kill_timer(kWatchdogTimer);
    ui::destroy_window(dialog_);
  }
  ui::post_quit_message(code);
}

void CMainDlg::on_watchdog_tick(ui::window& w) {
  // The first tick replaces the initial delay with the regular period under the same timer id.
  if (first_tick_) {
    first_tick_ = false;
    w.set_timer(kWatchdogTimer, kCheckPeriodMs);
  }
  if (launcher_link::present()) return;
  // The launcher is gone: the loop ends and run_browser shuts down in order.
  w.kill_timer(kWatchdogTimer);
  ui::post_quit_message(0);
}

}  // namespace orvia
