// The numbers the launcher shares with its browser children and its own
// windows: private messages, command ids, tab states and the texts of the
// first tab.
#pragma once

#include "browser/child_messages.h"

namespace kestin {

// Messages between the launcher and a browser child (browser/child_messages.h).
enum : unsigned {
  msg_child_window = orvia::child_messages::window_report,  // child -> launcher: wParam its dialog, lParam its pid
  msg_show_item = orvia::child_messages::show_item,         // launcher -> child: show
  msg_hide_item = orvia::child_messages::hide_item,         // launcher -> child: hide
  msg_show_reminders = 124678,  // the reminder queue's turn (wParam 1: a pop-up arrived)
  // The launcher's own (posted to itself): a tab's child process has ended
  // (wParam the tab id, lParam the process id).
  msg_child_ended = 0x8000 + 1035,
};

// WM_COPYDATA codes.
enum : unsigned long {
  copy_new_item = orvia::child_messages::open_item_code,  // "OPEN_NEW_ITEM@" + account JSON (any code but 200)
  copy_reminder = 200,                                    // a reminder text
};

// Commands of the main window.
enum : int {
  cmd_about = 100,
  cmd_more_option = 2025,
  cmd_minimize = 2026,
  cmd_maximize = 2027,
  cmd_restore = 2028,
  cmd_screenshot = 3024,
  cmd_none = 3025,
  cmd_copy_password = 3026,
};

enum : int { tab_selected = 200, tab_unselected = 201 };

// The first tab: the account manager, which never closes.
constexpr int first_tab_id = 1000;
constexpr const wchar_t* account_manager_caption = L"账户管理";
constexpr const wchar_t* account_manager_account =
    L"{ \"isp\":\"velmora\",\"game\":\"main\",\"service\":\"default\",\"username\":\"tarvin\",\"nickname\":\"tarvin\","
    L"\"password\":\"\" }";

// The window title every browser child looks for.
constexpr const wchar_t* launcher_title = orvia::child_messages::launcher_title;
// The browser program, started from the launcher's own folder.
constexpr const wchar_t* browser_program = L"Tarvin.exe";

// A child's command line ("Tarvin.exe " + account text) in UTF-16 units,
// its zero not counted.
constexpr int child_command_line_units = 2047;

// How long a message to a child may take before the child counts as hung.
constexpr unsigned child_send_timeout_ms = 2000;

// The account manager's browser is started again by itself once after it
// ends; again only after one that showed its page this long (else the
// user's click on its tab starts it).
constexpr int manager_settled_seconds = 60;

}  // namespace kestin
