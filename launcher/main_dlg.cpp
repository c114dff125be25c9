/*
 * Runs the launcher's main window: it draws its own frame, button strip and tabs, and opens the
 * account manager's browser as the first tab. All input arrives in handle_message, which hands
 * mouse, size and child messages to handlers and then treats WM_COMMAND separately. Strip buttons
 * post commands back to the same window, so a click and a command from elsewhere share one path.
 * The cached rect_ ties it together: hit testing reads it, and size and move handlers refresh it
 * before placing the selected tab's child. Closing goes through on_cancel, which ends the children
 * before the window.
 */
#include "launcher/main_dlg.h"

#include <unistd.h>

#include "assistant_core/http_seer_task.h"
#include "common/str_utls.h"
#include "launcher/erase_buf_dlg.h"
#include "launcher/launcher_defs.h"
#include "platform/context/xlogger.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/hot_key.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_records.h"
#include "platform/webctl/web_session.h"
#include "ui/about_dlg.h"

namespace kestin {

using namespace platform::ui;

namespace {

constexpr int kHotKeyId = 11124;
constexpr int kWidth = 954;
constexpr int kHeight = 684;
// The strip covers rows 0 to 32, with its dividing line on row 32; the pane below starts at row
// 33.
constexpr int kStripHeight = 33;
const gfx::colour kFace = gfx::rgb(49, 168, 236);
const gfx::colour kDark = gfx::rgb(9, 82, 159);
const gfx::colour kLight = gfx::rgb(94, 218, 246);
const gfx::colour kStripLine = gfx::rgb(31, 138, 229);

xlogger_holder* main_log() { return log_ins(log_def::main_log); }

// A strip button drawn without its picture: three frames (normal, hover,
// pressed) of a plain face with a frame line and the button's mark, so the
// button stays where a person looks for it and can be pressed.
gfx::image plain_strip_button(const wchar_t* mark) {
  // The strip picture is 3 x 31 = 93 pixels wide, so the division by three in load_strip_resources
  // gives 31 again. The frame order must match strip_button's state values 0, 1 and 2, which
  // select the source frame when drawing.
  constexpr int frame_width = 31, frame_height = 20;
  const gfx::colour faces[] = {kFace, kLight, kDark};
  gfx::image strip = gfx::image::blank(frame_width * 3, frame_height, kFace);
  gfx::canvas c(strip);
  const gfx::font font = gfx::font::points(L"新宋体", 9);
  for (int f = 0; f < 3; ++f) {
    // Each face is inset by one pixel so that neighbouring frames stay apart: frame 1 starts at
    // 31, and its face covers x 32 to 60.
    const gfx::rect face = gfx::rect::from_size(f * frame_width + 1, 1, frame_width - 2, frame_height - 2);
    c.fill_rect(face, faces[f]);
    c.frame_rect(face, gfx::rgb(255, 255, 255));
    c.draw_text(mark, face, font, gfx::rgb(255, 255, 255), gfx::text_center | gfx::text_vcenter | gfx::text_single_line);
  }
  return strip;
}

}  // namespace

// Points the web session at the address and port of http_seer_task, joined as "address:port".
// on_init_dialog calls it before the first browser tab is opened.
void set_ie_proxy() {
  platform::webctl::set_session_proxy(std::string(orvia::http_seer_task::listen_address) + ":" +
                                      orvia::http_seer_task::listen_port);
}

CMainDlg::CMainDlg()
    : theme_(get_context_object<cube_ui::skin_theme>(L"skin_theme")),
      conf_(get_context_object<orvia::kestin_conf>(L"main_conf")) {}

CMainDlg::~CMainDlg() {
  relay_.report_dropped();
  reminders_.clear();
  // After a close through on_cancel the window is already gone and this is skipped; it matters
  // when the object goes while its window still exists.
  if (window_ && is_window(window_)) destroy_window(window_);
  free_strip_resources();
}

hwnd CMainDlg::create(message_loop* loop) {
  // Must be set before create_window: WM_INITDIALOG arrives during that call, and on_init_dialog
  // registers this object with the loop. With a null loop the registration is left out.
  loop_ = loop;
  window_options options;
  options.kind = window_kind::dialog;
  options.bounds = gfx::rect::from_size(0, 0, 282, 158);  // dialog 129, resized at once
  options.handler = this;
  window_ = create_window(options);
  return window_;
}

// As a message filter, gives the dialog's keyboard handling the first look at a message; true
// means it was consumed there.
bool CMainDlg::pre_translate_message(const message& m) { return window_ && is_dialog_message(window_, m); }

bool CMainDlg::handle_message(window& w, unsigned msg, wparam wp, lparam lp, lresult& result) {
  switch (msg) {
    case WM_INITDIALOG:
      on_init_dialog(w);
      result = 1;
      return true;
    case WM_ERASEBKGND:
      // The whole window is painted here as its background, which is why WM_PAINT below has
      // nothing left to draw.
      if (auto* c = reinterpret_cast<gfx::canvas*>(wp)) paint(*c);
      result = 1;
      return true;
    case WM_PAINT:
      result = 0;
      return true;
    case WM_DESTROY:
      if (loop_) {
        // Undoes the registration made in on_init_dialog, so that the loop no longer calls into a
        // window that is being destroyed.
        loop_->remove_filter(this);
        loop_->remove_idle_handler(this);
      }
      result = 0;
      return true;
    case WM_MOUSEMOVE:
      on_mouse_move(x_of(lp), y_of(lp));
      result = 1;
      return true;
    case WM_LBUTTONDOWN:
      on_lbutton_down(x_of(lp), y_of(lp));
      result = 0;
      return true;
    case WM_LBUTTONUP:
      on_lbutton_up(x_of(lp), y_of(lp));
      result = 1;
      return true;
    case WM_TIMER:
    case WM_HOTKEY:
    case WM_NCACTIVATE:
      result = 1;
      return true;
    case WM_NCHITTEST:
      result = on_nc_hit_test(x_of(lp), y_of(lp));
      return true;
    case WM_SIZE:
      on_size();
      result = 1;
      return true;
    case WM_MOVE:
      on_move();
      result = 1;
      return true;
    case WM_NCCALCSIZE:
      if (wp) {
        auto* sizes = reinterpret_cast<nc_calc_size*>(lp);
        // The first rectangle is left as proposed and the result is 0, so the client area fills
        // the whole window. The visible border is therefore drawn by draw_frame_border, and
        // resizing relies on on_nc_hit_test.
        if (sizes) sizes->rects[1] = sizes->rects[0];
      }
      result = 0;
      return true;
    case WM_GETMINMAXINFO:
      if (auto* info = reinterpret_cast<min_max_info*>(lp)) info->min_track_size = gfx::point{300, 200};
      result = 1;
      return true;
    case msg_child_window:
      on_child_window(wp, lp);
      result = 1;
      return true;
    case WM_COPYDATA:
      on_copy_data(lp);
      result = 1;
      return true;
    case msg_show_reminders:
      result = show_reminders(wp);
      return true;
    case msg_child_ended:
      on_child_ended(static_cast<int>(wp), static_cast<long>(lp));
      result = 0;
      return true;
    case WM_MOUSELEAVE:
      on_mouse_leave();
      result = 1;
      return true;
    case WM_COMMAND:
      break;
    default:
      return false;
  }
  // WM_COMMAND, by the low word of wParam whatever its source.
  switch (static_cast<int>(low_word(wp))) {
    // Dialog key handling turns Enter into IDOK; it is taken here without action so that it does
    // not reach the default handling.
    case IDOK:
      result = 0;
      return true;
    // Reached from the strip's close button, and from Escape through the dialog's keyboard
    // handling.
    case IDCANCEL:
      on_cancel();
      result = 0;
      return true;
    case cmd_about:
      on_about();
      result = 0;
      return true;
    case cmd_minimize:
      w.show(SW_MINIMIZE);
      result = 1;
      return true;
    case cmd_maximize:
      w.show(SW_SHOWMAXIMIZED);
      repaint_strip();
      result = 1;
      return true;
    case cmd_restore:
      w.set_foreground();
      w.show(SW_RESTORE);
      result = 1;
      return true;
    case cmd_screenshot: {
      // An outside program, started only from the install's own folder
      // (never looked up on the search path); a missing one fails quietly.
      const std::string tool = platform::own_program_folder() + "/" +
                               platform::wide_to_utf8(platform::program_file_name(L"Velmora_CutScreen.exe"));
      if (!platform::spawn_detached(tool, {}).started) {
        XLOG_ERR(main_log()) << L"screenshot tool not started: " << platform::utf8_to_wide(tool);
      }
      result = 1;
      return true;
    }
    case cmd_none:
      result = 1;
      return true;
    case cmd_copy_password: {
      // The text of control 1003; the main window has none, so it is empty.
      const window* control = find_local_window(w.child_by_id(1003));
      set_clipboard_text(control ? control->text().substr(0, 65535) : std::wstring());
      result = 1;
      return true;
    }
    case cmd_more_option:
      on_erase_buffers();
      result = 1;
      return true;
    default:
      return false;
  }
}

// The order matters: the strip resources come first because init_layout needs allowance_, and the
// proxy is set before the account manager's browser is started. The tab is opened last, when the
// window has its place and size.
void CMainDlg::on_init_dialog(window& w) {
  window_ = w.handle();  // create() has not returned yet
  const gfx::size screen = screen_size();
  screen_width_ = screen.width;
  screen_height_ = screen.height;
  w.set_text(launcher_title);
  // Icon 128 as the big and the small window icon.
  const std::wstring icon = theme_->theme_file(cube_ui::skin_theme::icon_128_big);
  const gfx::image big = gfx::image::load(icon);
  if (big.empty()) {
    // A missing icon is only logged; the window opens without it.
    XLOG_ERR(main_log()) << L"no window icon: " << icon;
  }
  w.set_icon(big, gfx::image::load(theme_->theme_file(cube_ui::skin_theme::icon_128_small)));
  if (loop_) {
    loop_->add_filter(this);
    loop_->add_idle_handler(this);
  }
  load_strip_resources();
  init_layout(w);
  set_ie_proxy();
  hot_key_ = register_hot_key(window_, kHotKeyId, MOD_CONTROL, 'T');
  // A taken Ctrl+T is reported but does not stop the start. The flag hot_key_ keeps on_cancel from
  // unregistering a key that was never obtained.
  if (!hot_key_) message_box(window_, L"事件栏热键注册失败", L"", MB_OK);
  open_browser_tab(account_manager_caption, account_manager_account);
}

void CMainDlg::load_strip_resources() {
  const auto load = [this](const std::wstring& relative) { return gfx::image::load(theme_->theme_file(relative)); };
  title_bar_height_ = load(L"/dialog_board/game_browser/bg_titlebar.bmp").height();
  bottom_bar_height_ = load(L"/dialog_board/game_browser/bg_bottom.bmp").height();
  const gfx::rect work = work_area();
  // The height that desktop bars take from the screen, top and bottom together: with a work area
  // from 30 to 1050 on a 1080 high screen it is 30 + 1080 - 1050 = 60.
  allowance_ = work.top + screen_height_ - work.bottom;
  font_ = gfx::font::points(L"新宋体", 9);
  pane_font_ = gfx::font::points(L"新宋体", 12);
  // The buttons are listed from right to left, 33 pixels apart. In a 954 wide window their left
  // edges are at 901, 868 and 835.
  const struct {
    const wchar_t* image;
    int command;
    int x_from_right;
    const wchar_t* mark;  // drawn when the picture cannot be read
  } kButtons[] = {{L"dialog_board/game_browser/close.png", IDCANCEL, 53, L"×"},
                  {L"dialog_board/game_browser/mini.png", cmd_minimize, 86, L"_"},
                  {L"dialog_board/game_browser/moreoption.png", cmd_more_option, 119, L"▼"}};
  // Starting from an empty list keeps a repeated load from doubling the buttons.
  buttons_.clear();
  for (const auto& each : kButtons) {
    strip_button b;
    b.image = load(each.image);
    if (b.image.empty()) {
      // A button without its picture would vanish, and with it the way to
      // close the window or reach the clean-up.
      const std::string path = platform::native_path(theme_->theme_file(each.image));
      XLOG_ERR(main_log()) << L"strip picture " << (::access(path.c_str(), F_OK) == 0 ? L"unreadable" : L"missing")
                           << L", drawn as a plain button: " << platform::utf8_to_wide(path);
      b.image = plain_strip_button(each.mark);
    }
    b.frame_count = 3;
    // The picture holds three equally wide frames side by side; a remainder of the division is
    // left unused at the right.
    b.frame_width = static_cast<int>(static_cast<unsigned>(b.image.width()) / 3u);
    b.frame_height = b.image.height();
    b.command_id = each.command;
    b.x_from_right = each.x_from_right;
    b.y = 1;
    // Anchor 100 measures y from the top edge, see strip_button_rect.
    b.anchor = 100;
    buttons_.push_back(b);
  }
  const std::wstring tabs = L"dialog_board/game_browser/";
  tab_l_ = load(tabs + L"tab_l.png");
  tab_r_ = load(tabs + L"tab_r.png");
  tab_m_ = load(tabs + L"tab_m.png");
  tab_sel_l_ = load(tabs + L"tab_selected_l.png");
  tab_sel_r_ = load(tabs + L"tab_selected_r.png");
  tab_sel_m_ = load(tabs + L"tab_selected_m.png");
  close_tab_ = load(tabs + L"close_tab.png");
  close_tab_sel_ = load(tabs + L"close_tab_selected.png");
  s_logo_ = load(tabs + L"s_logo.png");
  reminders_.set_owner(window_, theme_->theme_dir() + L"dialog_board/Remind/icon.png");
}

// May run twice, from on_cancel and again from the destructor: clearing an empty list and
// assigning empty images does no harm.
void CMainDlg::free_strip_resources() {
  buttons_.clear();
  tab_l_ = tab_r_ = tab_m_ = tab_sel_l_ = tab_sel_r_ = tab_sel_m_ = close_tab_ = close_tab_sel_ = s_logo_ =
      gfx::image();
}

// Centres the window at its standard size: on 1920 x 1080 it goes from (483, 198) to (1437, 882).
// A screen too small in one direction is filled in that direction only; a 600 high screen with an
// allowance_ of 40 gives a bottom of 560.
void CMainDlg::init_layout(window& w) {
  int x = (screen_width_ - kWidth) / 2;
  int y = (screen_height_ - kHeight) / 2;
  int right = x + kWidth;
  int bottom = y + kHeight;
  if (screen_width_ < kWidth) {
    x = 0;
    right = screen_width_;
  }
  if (screen_height_ < kHeight) {
    y = 0;
    bottom = screen_height_ - allowance_;
  }
  rect_ = gfx::rect{x, y, right, bottom};
  w.move(x, y, right - x, bottom - y, true);
}

// --- painting

void CMainDlg::paint(gfx::canvas& c) {
  // Painting goes from back to front: the face fills everything, then the border, tabs and buttons
  // are laid over it, and the pane's text comes last.
  const int W = width(), H = height();
  c.fill_rect(gfx::rect{0, 0, W, H}, kFace);
  draw_frame_border(c, W, H);
  draw_tabs(c);
  draw_strip_buttons(c, W, H);
  draw_manager_pane(c, W, H);
}

// Chooses the text shown where the account manager's browser would be; empty means there is
// nothing to say. That is so while closing, when another tab is selected, when the browser's
// window is there, and while a started browser has not yet shown one.
std::wstring CMainDlg::manager_pane_line() const {
  if (closing_ || selected_id_ != first_tab_id) return std::wstring();
  for (const tab_item& t : tabs_) {
    if (t.id != first_tab_id || t.child) continue;
    // Tested before the check for a start, so that a browser that ran and ended is not described
    // as one that could not be opened.
    if (t.browser_ended || t.process.ended()) return L"账户管理的窗口已经结束，点击“账户管理”标签可以重新打开。";
    if (!t.process.started()) return L"账户管理的窗口没能打开，点击“账户管理”标签可以再试一次。";
  }
  return std::wstring();
}

void CMainDlg::draw_manager_pane(gfx::canvas& c, int W, int H) {
  // The pane is the browser's place (3, 33, W - 6, H - 36); without a
  // browser it would stay empty and say nothing.
  const std::wstring line = manager_pane_line();
  if (line.empty()) return;
  c.draw_text(line, gfx::rect{3, kStripHeight, W - 3, H - 3}, pane_font_, gfx::rgb(255, 255, 255),
              gfx::text_center | gfx::text_vcenter | gfx::text_single_line);
}

void CMainDlg::redraw_all() {
  if (window* w = find_local_window(window_)) w->redraw_now();
}

void CMainDlg::draw_frame_border(gfx::canvas& c, int W, int H) {
  const auto line = [&c](int x, int y, int w, int h, gfx::colour colour) {
    c.fill_rect(gfx::rect::from_size(x, y, w, h), colour);
  };
  // Two nested one-pixel frames, dark outside and light inside. The light one is shortened by a
  // pixel at each end so that it does not overwrite the dark one.
  line(0, 0, W, 1, kDark);
  line(1, 1, W - 2, 1, kLight);
  line(3, 32, W - 6, 1, kStripLine);
  line(0, 1, 1, H - 2, kDark);
  line(1, 2, 1, H - 4, kLight);
  line(W - 1, 1, 1, H - 2, kDark);
  line(W - 2, 2, 1, H - 4, kLight);
  line(0, H - 1, W, 1, kDark);
  line(1, H - 2, W - 2, 1, kLight);
}

// Places a button by its distance from the right edge, so it follows when the width changes.
// Drawing and mouse handling both use this rectangle, which keeps the picture and the clickable
// area together.
gfx::rect CMainDlg::strip_button_rect(const strip_button& b) const {
  int y = 0;
  if (b.anchor == 100) y = b.y;
  // Anchor 101 measures upwards from the bottom edge; any other value than 100 or 101 leaves y at
  // 0.
  if (b.anchor == 101) y = height() - b.y;
  return gfx::rect::from_size(width() - b.x_from_right, y, b.frame_width, b.frame_height);
}

void CMainDlg::draw_strip_buttons(gfx::canvas& c, int W, int H) {
  for (const strip_button& b : buttons_) {
    if (!b.visible) continue;
    const gfx::rect at = strip_button_rect(b);
    // The state selects the frame: with 31 pixel frames, state 2 reads from x 62.
    const int source_x = b.frame_count > 1 ? b.state * b.frame_width : 0;
    // A picture with a single frame has no pressed look, so it is drawn one pixel lower while
    // pressed.
    const int drop = (b.state == 2 && b.frame_count == 1) ? 1 : 0;
    c.blit(b.image, at.left, at.top + drop, gfx::rect::from_size(source_x, 0, b.frame_width, b.frame_height));
  }
}

// --- geometry and mouse

int CMainDlg::on_nc_hit_test(int screen_x, int screen_y) const {
  // The point comes in screen coordinates, while the comparisons below count from the window's own
  // corner, so rect_ must be up to date.
  const int x = screen_x - rect_.left, y = screen_y - rect_.top;
  const int W = width(), H = height();
  // The outer three pixels are the resize band. In a 954 x 684 window (1, 100) gives HTLEFT and
  // (952, 1) gives HTTOPRIGHT. The side tests leave out the corners through mid_x and mid_y, so no
  // point fits two answers.
  const bool mid_x = x >= 3 && x < W - 3, mid_y = y >= 3 && y < H - 3;
  if (mid_x && y < 3) return HTTOP;
  if (x < 3 && mid_y) return HTLEFT;
  if (x >= W - 3 && mid_y) return HTRIGHT;
  if (mid_x && y >= H - 3) return HTBOTTOM;
  if (x < 3 && y < 3) return HTTOPLEFT;
  if (x >= W - 3 && y < 3) return HTTOPRIGHT;
  if (x < 3 && y >= H - 3) return HTBOTTOMLEFT;
  if (x >= W - 3 && y >= H - 3) return HTBOTTOMRIGHT;
  // The strip counts as client area too, so its clicks reach the mouse handlers; dragging the
  // window is started from on_lbutton_down.
  return HTCLIENT;
}

void CMainDlg::on_size() {
  window* w = find_local_window(window_);
  if (!w) return;
  XLOG_DBG(main_log()) << L"size " << w->window_rect().width() << L" x " << w->window_rect().height();
  rect_ = w->window_rect();
  // Keeps the bottom edge above the space given to desktop bars. On a 1080 high screen with an
  // allowance_ of 40 the limit is 1040, so a window from 198 to 1080 is cut to a height of 842.
  // Should the move bring another WM_SIZE, the bottom then equals the limit and no further move
  // follows.
  const int limit = screen_height_ - allowance_;
  if (rect_.bottom > limit) {
    XLOG_INFO(main_log()) << L"bottom " << rect_.bottom << L" pulled back to " << limit;
    w->move(rect_.left, rect_.top, rect_.width(), limit - rect_.top, true);
    rect_ = w->window_rect();
  }
  w->redraw_now();
  // Comes last, once rect_ holds the corrected size.
  place_child(selected_id_);
}

void CMainDlg::on_move() {
  if (window* w = find_local_window(window_)) rect_ = w->window_rect();
  // The selected tab's child has to be placed anew after a move, not only after a change of size.
  place_child(selected_id_);
}

void CMainDlg::on_mouse_move(int x, int y) {
  window* w = find_local_window(window_);
  if (!w) return;
  w->set_foreground();
  for (strip_button& b : buttons_) b.state = strip_button_rect(b).contains(x, y) ? 1 : 0;
  for (tab_item& t : tabs_) t.close_hover = t.close_rect.contains(x, y) ? 1 : 0;
  // Asks for WM_MOUSELEAVE, which lets on_mouse_leave clear the highlight. In the Win32 model such
  // a request is used up by the leave message, so it is renewed on each move.
  w->track_mouse_leave();
  repaint_strip();
}

void CMainDlg::on_lbutton_down(int x, int y) {
  bool hit = false;
  for (strip_button& b : buttons_) {
    const bool inside = strip_button_rect(b).contains(x, y);
    // Pressing only marks the button; the command is posted on release, in on_lbutton_up.
    b.state = inside ? 2 : 0;
    hit = hit || inside;
  }
  bool on_tab = false;
  for (const tab_item& t : tabs_) on_tab = on_tab || t.tab_rect.contains(x, y);
  // A press in the title or bottom bar drags the window, but not when it lands on a button or a
  // tab, which need the click for themselves.
  if (!hit && !on_tab && (y < title_bar_height_ || y > height() - bottom_bar_height_)) {
    if (window* w = find_local_window(window_)) {
      const gfx::point screen = w->client_to_screen(gfx::point{x, y});
      // Passing the press on as one on a caption starts the usual window move. That message takes
      // screen coordinates, hence the conversion.
      send_message(window_, WM_NCLBUTTONDOWN, HTCAPTION, make_point_lparam(screen.x, screen.y));
    }
  }
  repaint_strip();
}

void CMainDlg::on_lbutton_up(int x, int y) {
  close_tab_at(x, y);
  select_tab_at(x, y);
  // Handling the tabs may have led to the window's destruction; nothing below may then touch it.
  if (!is_window(window_)) return;
  for (const strip_button& b : buttons_) {
    // State 2 means the press was on this button, so releasing the mouse over a button that was
    // not pressed does nothing.
    if (b.state == 2 && b.visible && strip_button_rect(b).contains(x, y)) {
      // Posted, not sent, so that the command runs after this handler has returned: IDCANCEL
      // destroys the window and clears buttons_, the very list this loop walks through.
      post_message(window_, WM_COMMAND, static_cast<wparam>(b.command_id), 0);
      break;
    }
  }
  update_button_hover(x, y);
  repaint_strip();
}

void CMainDlg::update_button_hover(int x, int y) {
  // Also takes back the pressed state after a release. A button with one frame stays at 0, as it
  // has no hover picture.
  for (strip_button& b : buttons_) b.state = (strip_button_rect(b).contains(x, y) && b.frame_count > 1) ? 1 : 0;
}

void CMainDlg::on_mouse_leave() {
  for (strip_button& b : buttons_) b.state = 0;
  repaint_strip();
}

void CMainDlg::repaint_strip() {
  if (window* w = find_local_window(window_)) {
    // Limits the redraw to the strip, so hover changes do not repaint the pane below.
    const gfx::rect strip{0, 0, width(), kStripHeight};
    w->redraw_now(&strip);
  }
}

// --- commands

void CMainDlg::on_cancel() {
  // Lets the closing run once: a second request that arrives while the children are being closed
  // returns here. The flag also silences manager_pane_line, so the vanishing browser is not
  // reported as ended.
  if (closing_) return;
  closing_ = true;
  XLOG_INFO(main_log()) << L"closing: " << static_cast<int>(tabs_.size()) << L" tab(s)";
  close_all_children();
  relay_.report_dropped();
  // destroy_window brings WM_DESTROY, which takes this object off the loop; the copied handle
  // still names the window whose hot key is released afterwards.
  const hwnd self = window_;
  destroy_window(self);
  if (hot_key_) unregister_hot_key(self, kHotKeyId);
  hot_key_ = false;
  free_strip_resources();
  // Ends the message loop only after the children, the window and the pictures have been dealt
  // with.
  post_quit_message(IDCANCEL);
}

void CMainDlg::on_about() {
  CAboutDlg about;
  // The active window becomes the owner; the main window stands in when there is none.
  about.do_modal(active_window() ? active_window() : window_);
}

void CMainDlg::on_erase_buffers() {
  // Every tab but the account manager's runs the browser of a game account,
  // which holds that account's cookie files.
  int farm_windows = 0;
  // The account manager with three started account tabs gives 3, and any count above 0 makes the
  // dialog refuse to delete cookies. The count is taken once, before the dialog opens.
  for (const tab_item& t : tabs_) farm_windows += t.id != first_tab_id && t.process.started() ? 1 : 0;
  erase_buf_dlg dialog(farm_windows);
  dialog.do_modal(active_window() ? active_window() : window_);
}

}  // namespace kestin
