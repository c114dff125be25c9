// The tabs of the main window and their browser children.
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "browser/child_layout.h"
#include "launcher/launcher_defs.h"
#include "launcher/main_dlg.h"
#include "launcher/new_item_request.h"
#include "launcher/tab_layout.h"
#include "platform/context/xlogger.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/ui/message_box.h"
#include "platform/winmsg/copy_data_text.h"
#include "platform/winmsg/window_messages.h"

namespace kestin {

using namespace platform::ui;

namespace {

xlogger_holder* main_log() { return log_ins(log_def::main_log); }

const gfx::colour kSelectedText = gfx::rgb(81, 81, 81);
const gfx::colour kUnselectedText = gfx::rgb(218, 240, 251);

}  // namespace

tab_item* CMainDlg::find_tab(int id) {
  for (tab_item& t : tabs_) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

std::vector<std::pair<int, hwnd>> CMainDlg::tab_snapshot() const {
  std::vector<std::pair<int, hwnd>> snapshot;
  for (const tab_item& t : tabs_) snapshot.emplace_back(t.id, t.child);
  return snapshot;
}

bool CMainDlg::is_own_child_process(unsigned long pid) const {
  if (pid == 0) return false;
  for (const tab_item& t : tabs_) {
    if (t.process.pid() == static_cast<long>(pid)) return true;
  }
  return false;
}

bool CMainDlg::send_to_child(hwnd child, unsigned msg, wparam wp, lparam lp) {
  lresult answer = 0;
  if (platform::send_message_timeout(child, msg, wp, lp, child_send_timeout_ms, &answer)) return true;
  const int error = errno;
  XLOG_ERR(main_log()) << L"child window " << static_cast<unsigned long long>(child) << L" did not take message " << msg
                       << L": " << platform::utf8_to_wide(std::strerror(error));
  return false;
}

std::size_t CMainDlg::live_tab_count() const {
  std::size_t n = 0;
  for (const tab_item& t : tabs_) n += t.id == first_tab_id || !t.process.ended();
  return n;
}

bool CMainDlg::start_tab_child(tab_item& t) {
  const int id = t.id;
  t.browser_ended = false;
  // The end is handled from the loop, where the tab may go.
  return t.process.start(platform::own_program_folder(), t.account_text, &relay_, [this, id](long pid) {
    post_message(window_, msg_child_ended, static_cast<wparam>(id), static_cast<lparam>(pid));
  });
}

bool CMainDlg::open_browser_tab(const std::wstring& caption, const std::wstring& account_text) {
  if (closing_) return false;
  // Children that have ended take no room, though their tabs may still
  // wait for their end to be handled.
  const std::size_t n = live_tab_count();
  if (!tab_fits(width(), n)) {
    XLOG_INFO(main_log()) << L"tab refused: " << static_cast<int>(n) << L" tab(s) fill the strip";
    message_box(window_, L"为了流畅的使用，您最多同时打开九个窗口。", L"提示", MB_OK);
    return false;
  }
  if (!fits_command_line(account_text)) {
    XLOG_ERR(main_log()) << L"tab refused: the account does not fit the command line";
    return false;
  }
  const int id = next_id_++;
  selected_id_ = id;
  ++selection_turn_;
  tab_item item;
  item.id = id;
  item.state = tab_selected;
  item.caption = caption;
  item.account_text = account_text;
  item.account_key = account_key_of(account_text);
  tabs_.push_back(std::move(item));
  layout_tabs();
  if (start_tab_child(tabs_.back())) {
    XLOG_INFO(main_log()) << L"tab " << id << L" opened, child process " << tabs_.back().process.pid();
  } else {
    XLOG_ERR(main_log()) << L"tab " << id << L" opened without its child: "
                         << platform::utf8_to_wide(std::strerror(errno));
    redraw_all();
    message_box(0, L"子浏览器程序打开失败", L"Velmora提醒", MB_OK);
    // Without a child a farm tab would only take room; the first tab stays
    // (a click on it tries again).
    tab_item* t = find_tab(id);
    if (t && id != first_tab_id && !t->process.started()) {
      for (std::size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i].id == id) {
          remove_tab(i, selected_id_ == id);
          break;
        }
      }
    }
  }
  return true;
}

void CMainDlg::layout_tabs() {
  const gfx::size close{close_tab_.width(), close_tab_.height()};
  const std::vector<tab_place> places = kestin::layout_tabs(width(), tabs_.size(), close);
  for (std::size_t i = 0; i < tabs_.size() && i < places.size(); ++i) {
    tabs_[i].tab_rect = places[i].tab;
    tabs_[i].close_rect = places[i].close_box;
  }
}

void CMainDlg::select_tab(int id) {
  // Sending lets other messages in (a child's request for a tab, a close):
  // the list may change meanwhile, so the walk goes over a copy and looks
  // each tab up again. A tab opened or selected meanwhile has the last
  // word: this walk stops.
  const unsigned turn = ++selection_turn_;
  for (const auto& [tab_id, child] : tab_snapshot()) {
    if (!child) continue;
    tab_item* t = find_tab(tab_id);
    if (!t) continue;
    if (tab_id == id) {
      t->state = tab_selected;
      selected_id_ = id;
      send_to_child(child, msg_show_item, 0, 0);
      if (selection_turn_ != turn) return;
      place_child(id);
    } else {
      t->state = tab_unselected;
      send_to_child(child, msg_hide_item, 0, 0);
    }
    if (selection_turn_ != turn) return;
  }
}

bool CMainDlg::place_child(int id) {
  tab_item* t = find_tab(id);
  if (!t || !t->child) return false;
  orvia::child_layout layout;
  layout.x = 3;
  layout.y = 33;
  layout.width = width() - 6;
  layout.height = height() - 36;
  std::string record = orvia::child_layout_bytes(layout);
  copy_data data;
  data.dwData = orvia::child_layout::kPlace;
  data.cbData = static_cast<std::uint32_t>(record.size());
  data.lpData = record.data();
  if (!send_to_child(t->child, WM_COPYDATA, window_, reinterpret_cast<lparam>(&data))) return false;
  XLOG_DBG(main_log()) << L"tab " << id << L" placed at 3, 33, " << width() - 6 << L" x " << height() - 36;
  return true;
}

bool CMainDlg::close_child(int id) {
  tab_item* t = find_tab(id);
  if (!t) return false;
  const hwnd child = t->child;
  if (child) {
    if (send_to_child(child, WM_CLOSE, 0, 0)) return true;
    // Hung or gone: the process is ended instead.
    t = find_tab(id);
    if (!t) return false;
  }
  if (t->process.started()) {
    XLOG_INFO(main_log()) << L"tab " << id << L": child process " << t->process.pid() << L" terminated";
    return t->process.terminate();
  }
  return false;
}

void CMainDlg::close_all_children() {
  for (const auto& [tab_id, child] : tab_snapshot()) close_child(tab_id);
}

void CMainDlg::close_tab_at(int x, int y) {
  int id = 0;
  for (const tab_item& t : tabs_) {
    if (t.close_rect.contains(x, y) && t.id != first_tab_id) {
      id = t.id;
      break;
    }
  }
  if (!id) return;
  close_child(id);
  // Looked up again: the list may have changed while the child was closing.
  std::size_t position = 0;
  for (; position < tabs_.size() && tabs_[position].id != id; ++position) {
  }
  if (position == tabs_.size()) return;
  XLOG_INFO(main_log()) << L"tab " << id << L" closed";
  remove_tab(position, true);
}

void CMainDlg::remove_tab(std::size_t position, bool select_left) {
  if (position >= tabs_.size()) return;
  // A child still on its way out is watched until it is reaped.
  browser_child& process = tabs_[position].process;
  if (process.started() && !process.ended()) closed_children_.push_back(std::move(process));
  tabs_.erase(tabs_.begin() + static_cast<std::ptrdiff_t>(position));
  layout_tabs();
  if (select_left && position >= 1 && position - 1 < tabs_.size()) select_tab(tabs_[position - 1].id);
  repaint_strip();
}

void CMainDlg::select_tab_at(int x, int y) {
  for (const tab_item& t : tabs_) {
    if (t.tab_rect.contains(x, y)) {
      const int id = t.id;
      // The account manager without its browser: the click brings it back.
      if (id == first_tab_id && (!t.process.started() || t.process.ended())) {
        selected_id_ = id;
        ++selection_turn_;
        restart_account_manager("asked for by a click on its tab");
        redraw_all();  // the pane's line goes
      }
      select_tab(id);
      repaint_strip();
      return;
    }
  }
}

void CMainDlg::restart_account_manager(const char* why) {
  tab_item* t = find_tab(first_tab_id);
  if (!t || closing_) return;
  t->child = 0;
  if (start_tab_child(*t)) {
    XLOG_INFO(main_log()) << L"account manager started again: " << platform::utf8_to_wide(why) << L"; child process "
                          << t->process.pid();
  } else {
    XLOG_ERR(main_log()) << L"account manager not started again (" << platform::utf8_to_wide(why)
                         << L"): " << platform::utf8_to_wide(std::strerror(errno));
    redraw_all();
    message_box(0, L"子浏览器程序打开失败", L"Velmora提醒", MB_OK);
  }
}

std::wstring CMainDlg::unexpected_end_text(const std::wstring& caption, const browser_child& process) {
  const std::optional<platform::process_end> end = process.end();
  // The browser's own close (its dialog's OK or Cancel) ends it with 1 or 2.
  if (end && end->signal == 0 && (end->exit_code == IDOK || end->exit_code == IDCANCEL)) return std::wstring();
  std::wstring text = L"“" + caption + L"”的窗口意外结束";
  if (!end) return text + L"。";
  if (end->signal != 0) {
    return text + L"：浏览器被信号 " + std::to_wstring(end->signal) + L"（" +
           platform::utf8_to_wide(platform::signal_name(end->signal)) + L"）终止。";
  }
  return text + L"：浏览器以退出码 " + std::to_wstring(end->exit_code) + L" 结束。";
}

void CMainDlg::on_child_ended(int id, long pid) {
  tab_item* t = find_tab(id);
  if (!t) {
    // A child of a closed tab has ended and been reaped: it goes now.
    closed_children_.erase(std::remove_if(closed_children_.begin(), closed_children_.end(),
                                          [](const browser_child& c) { return c.ended(); }),
                           closed_children_.end());
    return;
  }
  // Only the end of the tab's own, current process counts (the message is
  // posted, so anybody could send it).
  if (pid <= 0 || t->process.pid() != pid || !t->process.ended()) return;
  const bool at_start = t->child == 0;
  const std::wstring caption = t->caption;
  const std::string words = t->process.last_words();
  const bool settled =
      !at_start && std::chrono::steady_clock::now() - t->reported_at >= std::chrono::seconds(manager_settled_seconds);
  const std::wstring unexpected =
      at_start || id == first_tab_id ? std::wstring() : unexpected_end_text(caption, t->process);
  if (at_start) {
    XLOG_ERR(main_log()) << L"tab " << id << L": child process " << pid << L" ended before its window opened"
                         << (words.empty() ? L"" : L": ") << platform::utf8_to_wide(words);
  } else {
    const std::optional<platform::process_end> end = t->process.end();
    XLOG_INFO(main_log()) << L"tab " << id << L": child process " << pid << L" ended"
                          << platform::utf8_to_wide(end ? ": " + end->text() : std::string());
  }
  if (closing_) return;
  if (id == first_tab_id) {
    // The account manager's tab stays; its browser comes back.
    t->child = 0;
    t->process = browser_child();
    if (settled) manager_restarts_ = 1;
    if (manager_restarts_ > 0) {
      --manager_restarts_;
      restart_account_manager("its browser ended");
    } else {
      XLOG_INFO(main_log()) << L"account manager without its browser: a click on its tab starts it again";
      t->browser_ended = true;
      redraw_all();
    }
  } else {
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
      if (tabs_[i].id == id) {
        remove_tab(i, selected_id_ == id);
        break;
      }
    }
  }
  std::wstring told;
  if (at_start) told = L"“" + caption + L"”的窗口没能打开：浏览器在启动时就结束了。";
  if (!unexpected.empty()) told = unexpected;
  if (told.empty()) return;
  if (!words.empty()) told += L"\n" + platform::utf8_to_wide(words);
  tell_once(told);
}

void CMainDlg::tell_once(const std::wstring& text) {
  untold_.push_back(text);
  std::wstring line = text;  // one log line
  std::replace(line.begin(), line.end(), L'\n', L' ');
  XLOG_INFO(main_log()) << L"told: " << line;
  if (telling_) return;  // the box showing now takes it next
  telling_ = true;
  while (!untold_.empty() && !closing_) {
    std::wstring all;
    for (const std::wstring& each : untold_) all += (all.empty() ? L"" : L"\n\n") + each;
    untold_.clear();
    message_box(window_, all, L"Velmora提醒", MB_OK);
  }
  untold_.clear();
  telling_ = false;
}

void CMainDlg::on_child_window(wparam wp, lparam lp) {
  // The process is the one the transport names, not the one the message
  // claims; the window must be that process's own.
  const unsigned long sender = platform::message_sender_process_id();
  const hwnd child = static_cast<hwnd>(wp);
  if (!is_own_child_process(sender) || owner_process_of(child) != sender) {
    XLOG_ERR(main_log()) << L"window report refused: process " << sender << L" (claims " << lp
                         << L") is no child of this launcher or does not own window "
                         << static_cast<unsigned long long>(child);
    return;
  }
  if (static_cast<unsigned long>(lp) != sender) {
    XLOG_ERR(main_log()) << L"window report of process " << sender << L" claims process " << lp;
  }
  std::vector<int> ids;
  for (tab_item& t : tabs_) {
    if (t.process.pid() == static_cast<long>(sender)) {
      t.child = child;
      t.reported_at = std::chrono::steady_clock::now();
      ids.push_back(t.id);
    }
  }
  for (int id : ids) {
    XLOG_INFO(main_log()) << L"tab " << id << L" child window " << static_cast<unsigned long long>(child);
    place_child(id);
    select_tab(selected_id_);
  }
  repaint_strip();
}

void CMainDlg::on_copy_data(lparam lp) {
  const auto* record = reinterpret_cast<const copy_data*>(lp);
  if (!record) return;
  if (record->dwData == copy_reminder) {
    // Any window may send one, of any length: only the units a reminder
    // keeps (and one character more, to cut it whole) are read.
    const std::size_t bytes = (reminder_queue::max_text_units + 2) * 2;
    add_reminder(platform::text_from_copy_data(record->lpData, record->lpData ? std::min<std::size_t>(record->cbData, bytes) : 0));
    return;
  }
  const std::wstring text = platform::text_from_copy_data(*record);
  std::string why;
  const std::optional<new_item_request> request = read_new_item_request(text, &why);
  if (!request) {
    if (why != "not a new-tab request") {
      XLOG_ERR(main_log()) << platform::utf8_to_wide(why);
    }
    return;
  }
  const unsigned long sender = platform::message_sender_process_id();
  if (!is_own_child_process(sender)) {
    XLOG_ERR(main_log()) << L"new-tab request refused: process " << sender << L" is no child of this launcher";
    return;
  }
  if (closing_) {
    XLOG_INFO(main_log()) << L"new-tab request ignored: the launcher is closing";
    return;
  }
  // One account, one tab: asked for again, its open tab is selected.
  for (const tab_item& t : tabs_) {
    if (t.account_key.empty() || t.account_key != request->account_key || t.process.ended()) continue;
    const int id = t.id;
    XLOG_INFO(main_log()) << L"tab " << id << L" selected: its account is open already";
    selected_id_ = id;
    select_tab(id);
    repaint_strip();
    return;
  }
  open_browser_tab(request->caption, request->account_text);
}

// --- drawing

void CMainDlg::draw_tabs(gfx::canvas& c) {
  for (const tab_item& t : tabs_) {
    if (t.state != tab_selected) draw_tab(c, t);
  }
  for (const tab_item& t : tabs_) {
    if (t.state == tab_selected) draw_tab(c, t);
  }
}

void CMainDlg::draw_tab(gfx::canvas& c, const tab_item& t) {
  const gfx::rect& r = t.tab_rect;
  const bool selected = t.state == tab_selected;
  const int lw = tab_sel_l_.width(), rw = tab_sel_r_.width();
  const gfx::image& l = selected ? tab_sel_l_ : tab_l_;
  const gfx::image& m = selected ? tab_sel_m_ : tab_m_;
  const gfx::image& right = selected ? tab_sel_r_ : tab_r_;
  c.draw_alpha(l, r.left, r.top);
  c.draw_alpha(right, r.right - rw, r.top);
  if (!m.empty() && r.right - rw > r.left + lw) c.stretch(m, gfx::rect{r.left + lw, r.top, r.right - rw, r.bottom});

  const auto measure = [this](const std::wstring& s) { return gfx::canvas::measure_text(s, font_).width; };
  // The caption is fitted to the room before the close box and centred
  // in it (on the selected tab, with the logo just left of it).
  const bool closable = t.id != first_tab_id;
  const int gw = s_logo_.width();
  const caption_room room =
      caption_space(tab_place{t.tab_rect, t.close_rect}, lw, rw, gw, selected, closable);
  const fitted_text caption = fit_text(t.caption, room.width(), measure);
  const int x0 = room.left + ((room.width() - caption.width) >> 1);
  if (selected) c.draw_alpha(s_logo_, x0 - gw, r.top + 5);
  if (closable) {
    const gfx::image& box = selected ? close_tab_sel_ : close_tab_;
    const int fw = close_tab_sel_.width() / 2;
    c.blit(box, t.close_rect.left, t.close_rect.top,
           gfx::rect::from_size(t.close_hover * fw, 0, fw, close_tab_sel_.height()));
  }
  // Line alignment centre: the text's middle on top + 13.
  const int text_height = 20;
  c.draw_text(caption.text, gfx::rect{x0, r.top + 13 - text_height / 2, room.right, r.top + 13 + text_height / 2},
              font_, selected ? kSelectedText : kUnselectedText, gfx::text_vcenter | gfx::text_single_line);
}

}  // namespace kestin
