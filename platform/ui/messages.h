// The window messages, codes and records the desktop windows handle, with
// the designed numbers, so that handlers compare against the same values the
// design gives (WM_COMMAND 273, WM_COPYDATA 74, the private 1524, 11035...).
// Handles, parameter types and the numbers the toolkit-free message layer
// already spells come from platform/winmsg/window_types.h: a GTK window's
// handle is a window-message handle like any other.
#pragma once

#include <cstdint>

#include "platform/winmsg/window_types.h"

namespace platform::ui {

using hwnd = platform::HWND;
using wparam = platform::WPARAM;
using lparam = platform::LPARAM;
using lresult = platform::LRESULT;
using copy_data = platform::COPYDATASTRUCT;

// The process that owns a window and the window's id inside it.
constexpr std::uint32_t owner_process_of(hwnd h) { return platform::hwnd_process_id(h); }
constexpr std::uint32_t local_id_of(hwnd h) { return platform::hwnd_local_id(h); }
using platform::make_hwnd;
using platform::make_wparam;

struct message {
  hwnd window = 0;
  unsigned id = 0;
  wparam w = 0;
  lparam l = 0;
};

// Packing helpers of the designed parameter layouts.
constexpr unsigned low_word(std::uint64_t v) { return platform::loword(v); }
constexpr unsigned high_word(std::uint64_t v) { return platform::hiword(v); }
// Coordinates are packed as two signed 16-bit values, x low.
constexpr lparam make_point_lparam(int x, int y) {
  return static_cast<lparam>((static_cast<std::uint32_t>(x) & 0xFFFF) | ((static_cast<std::uint32_t>(y) & 0xFFFF) << 16));
}
constexpr int x_of(lparam l) { return static_cast<std::int16_t>(l & 0xFFFF); }
constexpr int y_of(lparam l) { return static_cast<std::int16_t>((l >> 16) & 0xFFFF); }

using platform::WM_CLOSE;
using platform::WM_COMMAND;
using platform::WM_COPYDATA;
using platform::WM_CREATE;
using platform::WM_DESTROY;
using platform::WM_INITDIALOG;
using platform::WM_MOVE;
using platform::WM_NULL;
using platform::WM_QUIT;
using platform::WM_SETTEXT;
using platform::WM_SIZE;
using platform::WM_TIMER;
using platform::WM_USER;

enum : unsigned {
  WM_ACTIVATE = 0x0006,
  WM_SETFOCUS = 0x0007,
  WM_KILLFOCUS = 0x0008,
  WM_PAINT = 0x000F,
  WM_ERASEBKGND = 0x0014,
  WM_SHOWWINDOW = 0x0018,
  WM_SETCURSOR = 0x0020,
  WM_GETMINMAXINFO = 0x0024,
  WM_DRAWITEM = 0x002B,
  WM_WINDOWPOSCHANGED = 0x0047,
  WM_NCDESTROY = 0x0082,
  WM_NCCALCSIZE = 0x0083,
  WM_NCHITTEST = 0x0084,
  WM_NCPAINT = 0x0085,
  WM_NCACTIVATE = 0x0086,
  WM_NCMOUSEMOVE = 0x00A0,
  WM_NCLBUTTONDOWN = 0x00A1,
  WM_NCLBUTTONUP = 0x00A2,
  WM_NCLBUTTONDBLCLK = 0x00A3,
  WM_NCRBUTTONDOWN = 0x00A4,
  WM_NCRBUTTONUP = 0x00A5,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_SYSCOMMAND = 0x0112,
  WM_CTLCOLORSTATIC = 0x0138,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_MOUSELEAVE = 0x02A3,
  WM_HOTKEY = 0x0312,
  WM_FORWARDMSG = 0x037F,
  // Button control messages.
  BM_GETCHECK = 0x00F0,
  BM_SETCHECK = 0x00F1,
  BM_GETSTATE = 0x00F2,
  BM_SETSTATE = 0x00F3,
  // A reflected WM_DRAWITEM, as the owner hands it back to the control.
  OCM_DRAWITEM = 0x2000 + WM_DRAWITEM,
};

// Command ids and notification codes.
using platform::IDCANCEL;
using platform::IDOK;
enum : int { IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };
enum : unsigned { BN_CLICKED = 0 };
enum : unsigned { BST_UNCHECKED = 0, BST_CHECKED = 1 };
enum : unsigned { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
enum : unsigned { ODS_SELECTED = 0x0001, ODS_FOCUS = 0x0010 };
enum : unsigned { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };

// Hit-test codes (WM_NCHITTEST results).
enum : int {
  HTNOWHERE = 0,
  HTCLIENT = 1,
  HTCAPTION = 2,
  HTLEFT = 10,
  HTRIGHT = 11,
  HTTOP = 12,
  HTTOPLEFT = 13,
  HTTOPRIGHT = 14,
  HTBOTTOM = 15,
  HTBOTTOMLEFT = 16,
  HTBOTTOMRIGHT = 17,
  HTBORDER = 18,
};

// Show commands.
enum : int {
  SW_HIDE = 0,
  SW_SHOWNORMAL = 1,
  SW_SHOWMINIMIZED = 2,
  SW_SHOWMAXIMIZED = 3,
  SW_SHOWNOACTIVATE = 4,
  SW_SHOW = 5,
  SW_MINIMIZE = 6,
  SW_RESTORE = 9,
};

// set_window_pos flags and the insert-after handles it knows.
enum : unsigned {
  SWP_NOSIZE = 0x0001,
  SWP_NOMOVE = 0x0002,
  SWP_NOZORDER = 0x0004,
  SWP_NOREDRAW = 0x0008,
  SWP_NOACTIVATE = 0x0010,
  SWP_FRAMECHANGED = 0x0020,  // asks WM_NCCALCSIZE again (a new frame)
  SWP_SHOWWINDOW = 0x0040,
  SWP_HIDEWINDOW = 0x0080,
};
constexpr hwnd HWND_TOP = 0;
constexpr hwnd HWND_TOPMOST = static_cast<hwnd>(-1);
constexpr hwnd HWND_NOTOPMOST = static_cast<hwnd>(-2);

// Virtual key codes of the keys the programs look at (letters and digits
// are their capital ASCII codes).
enum : unsigned {
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,  // Alt
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_F1 = 0x70,  // VK_F1 + n - 1 is Fn, up to F12
  VK_F5 = 0x74,
  VK_F12 = 0x7B,
};

// Messages of the window layer itself, between its processes: a window
// shown inside a window of another process (XEmbed) asks the host's layer
// to embed it (wParam = the guest window, lParam = its X id), tells it where
// it stands (lParam = x, y, width, height as four 16-bit fields, x lowest),
// and that it goes. Far above the designed numbers; handlers never see them.
enum : unsigned {
  WM_LAYER_EMBED = 0x7FFE0001,
  WM_LAYER_EMBED_PLACE = 0x7FFE0002,
  WM_LAYER_EMBED_GONE = 0x7FFE0003,
  WM_LAYER_EMBED_SHOW = 0x7FFE0004,  // wParam = the guest, lParam = 1 shown, 0 hidden
};

}  // namespace platform::ui
