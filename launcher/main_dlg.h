// The launcher's main window: a borderless dialog titled "Tarvin" that draws
// its own frame and caption strip, holds one tab per game account with the
// window of that tab's browser child below the strip, and shows reminder
// pop-ups. Every browser child finds the launcher by that title.
//
// Children talk to it with messages (doc/launcher.md): 11035 reports a
// child's window, WM_COPYDATA asks for a new tab ("OPEN_NEW_ITEM@" and an
// account) or shows a reminder (code 200). Only the launcher's own children
// (known by the process the transport names as sender) may claim a tab or
// open one. Messages to children are sent with a time limit, so a hung or
// dead child cannot freeze the launcher; such a child is ended by force
// when its tab closes.
//
// A child whose process ends loses its tab (the account manager's tab
// stays and gets a new browser: by itself once, then on a click on it,
// which a line in its pane says meanwhile); one that ends before its window
// opened tells the user why, once, in a box, and so does a farm window that
// ends unexpectedly later (a signal, or an exit code other than its own
// closes' 1 and 2), with how it ended. One that ends because its tab closed
// or the launcher closes is not told. Only tabs whose child is alive (or
// starting) count against the strip's room. An account asked for while its
// tab is open selects that tab. What the children write on stderr is passed
// on through the launcher's stderr_relay.
//
// GUI thread only.
#pragma once

#include <boost/shared_ptr.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/kestin_conf.h"
#include "common/skin_theme.h"
#include "launcher/browser_child.h"
#include "launcher/reminder_queue.h"
#include "launcher/stderr_relay.h"
#include "platform/context/context.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/image.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"

namespace kestin {

namespace gfx = platform::gfx;
namespace ui = platform::ui;

// The process-context object under `key` (a raw pointer of type T); throws
// boost::bad_any_cast when the key is absent or holds another type.
template <class T>
T* get_context_object(const std::wstring& key) {
  return boost::any_cast<T*>(orvia::context::get(key));
}

// The launcher's per-process web proxy: the seer task's address.
void set_ie_proxy();

// One image button of the caption strip.
struct strip_button {
  gfx::image image;  // frame_count frames side by side
  int state = 0;     // 0 normal, 1 hover, 2 pressed
  int visible = 1;
  int x_from_right = 0;
  int y = 0;
  int frame_width = 0;
  int frame_height = 0;
  int command_id = 0;
  int frame_count = 1;
  int anchor = 100;  // 100 from the top, 101 from the bottom
};

struct tab_item {
  browser_child process;
  ui::hwnd child = 0;  // 0 until 11035 reports it
  std::wstring caption;
  gfx::rect tab_rect;
  gfx::rect close_rect;
  int close_hover = 0;
  int state = 0;
  int id = 0;
  std::wstring account_text;  // the child's command line argument
  std::wstring account_key;   // one account, one tab (new_item_request.h)
  std::chrono::steady_clock::time_point reported_at;  // when the child reported its window
  bool browser_ended = false;  // its browser ended and was not started again (the account manager)
};

class CMainDlg : public ui::message_handler, public ui::message_filter, public ui::idle_handler {
 public:
  // Reads "skin_theme" and "main_conf" from the process context (throws
  // boost::bad_any_cast when either is missing).
  CMainDlg();
  ~CMainDlg() override;
  CMainDlg(const CMainDlg&) = delete;
  CMainDlg& operator=(const CMainDlg&) = delete;

  // Creates the modeless window (hidden) and registers it with `loop`.
  // 0 when it could not be made.
  ui::hwnd create(ui::message_loop* loop);
  ui::hwnd handle() const { return window_; }

  bool handle_message(ui::window& w, unsigned msg, ui::wparam wp, ui::lparam lp, ui::lresult& result) override;
  bool pre_translate_message(const ui::message& m) override;
  bool on_idle() override { return false; }

  // Tabs (for the program and its tests).
  bool open_browser_tab(const std::wstring& caption, const std::wstring& account_text);
  void select_tab(int id);
  // Reminders.
  void add_reminder(const std::wstring& text);

 private:
  // Window.
  void on_init_dialog(ui::window& w);
  void load_strip_resources();
  void init_layout(ui::window& w);
  void paint(gfx::canvas& c);
  void draw_frame_border(gfx::canvas& c, int W, int H);
  void draw_strip_buttons(gfx::canvas& c, int W, int H);
  gfx::rect strip_button_rect(const strip_button& b) const;
  int on_nc_hit_test(int screen_x, int screen_y) const;
  void on_size();
  void on_move();
  void on_mouse_move(int x, int y);
  void on_lbutton_down(int x, int y);
  void on_lbutton_up(int x, int y);
  void on_mouse_leave();
  void update_button_hover(int x, int y);
  void repaint_strip();
  void on_cancel();
  void on_erase_buffers();
  void on_about();
  void free_strip_resources();
  int width() const { return rect_.width(); }
  int height() const { return rect_.height(); }

  // Tabs and children.
  void layout_tabs();
  void draw_tabs(gfx::canvas& c);
  void draw_tab(gfx::canvas& c, const tab_item& t);
  // The line in the account manager's pane while it is selected without a
  // browser; "" when there is none to draw.
  std::wstring manager_pane_line() const;
  void draw_manager_pane(gfx::canvas& c, int W, int H);
  void redraw_all();
  // Sends the tab's child the place record: 3, 33, width - 6, height - 36.
  // False when the tab has no child or the child does not answer.
  bool place_child(int id);
  bool send_to_child(ui::hwnd child, unsigned msg, ui::wparam wp, ui::lparam lp);
  bool close_child(int id);
  void close_all_children();
  void close_tab_at(int x, int y);
  void select_tab_at(int x, int y);
  void on_child_window(ui::wparam wp, ui::lparam lp);
  // Starts the tab's browser; false (errno set) when it could not.
  bool start_tab_child(tab_item& t);
  // Message msg_child_ended.
  void on_child_ended(int id, long pid);
  // What the user is told of a farm window that ended after its window
  // opened, or "" when that end was its own orderly close.
  static std::wstring unexpected_end_text(const std::wstring& caption, const browser_child& process);
  // Takes the tab at `position` out of the strip; the left neighbour is
  // selected when `select_left` holds.
  void remove_tab(std::size_t position, bool select_left);
  // The first tab's browser, started again (the tab is kept).
  void restart_account_manager(const char* why);
  // Tabs whose child is alive or starting, the first tab always.
  std::size_t live_tab_count() const;
  // Shows `text` in a box once; boxes wanted while one shows are joined
  // into the next.
  void tell_once(const std::wstring& text);
  void on_copy_data(ui::lparam lp);
  tab_item* find_tab(int id);
  std::vector<std::pair<int, ui::hwnd>> tab_snapshot() const;
  bool is_own_child_process(unsigned long pid) const;

  // Reminders.
  int show_reminders(ui::wparam wp);

  cube_ui::skin_theme* theme_ = nullptr;
  orvia::kestin_conf* conf_ = nullptr;
  ui::message_loop* loop_ = nullptr;
  ui::hwnd window_ = 0;
  int screen_width_ = 0;
  int screen_height_ = 0;
  int allowance_ = 0;  // screen height minus the work area's height
  gfx::rect rect_;     // the window on the screen
  int title_bar_height_ = 0;
  int bottom_bar_height_ = 0;
  std::vector<strip_button> buttons_;
  gfx::image tab_l_, tab_r_, tab_m_, tab_sel_l_, tab_sel_r_, tab_sel_m_, close_tab_, close_tab_sel_, s_logo_;
  gfx::font font_;
  gfx::font pane_font_;
  bool hot_key_ = false;
  bool closing_ = false;

  // Before the children that borrow it, so that it outlives them.
  stderr_relay relay_;
  std::vector<tab_item> tabs_;
  // Children of closed tabs that have not ended yet, kept until they are
  // reaped.
  std::vector<browser_child> closed_children_;
  int selected_id_ = 0;
  unsigned selection_turn_ = 0;  // grows with every selection and opened tab
  int next_id_ = 1000;
  int manager_restarts_ = 1;  // automatic restarts of the account manager left
  std::deque<std::wstring> untold_;
  bool telling_ = false;

  reminder_queue reminders_;
};

}  // namespace kestin
