// The window messages, codes and records the programs handle, with the
// designed numbers, so that handlers compare against the same values the
// design gives (WM_COMMAND 273, WM_COPYDATA 74, the private 1524, 11035...).
// Window handles are 64-bit: the owning process in the high half and the
// window's id inside that process in the low half.
#pragma once

#include <cstdint>

namespace platform::ui {

using hwnd = std::uint64_t;
using wparam = std::uint64_t;
using lparam = std::int64_t;
using lresult = std::int64_t;

// The process that owns a window and the window's id inside it.
constexpr std::uint32_t owner_process_of(hwnd h) { return static_cast<std::uint32_t>(h >> 32); }
constexpr std::uint32_t local_id_of(hwnd h) { return static_cast<std::uint32_t>(h); }
constexpr hwnd make_hwnd(std::uint32_t process, std::uint32_t local_id) {
  return (static_cast<hwnd>(process) << 32) | local_id;
}

struct message {
  hwnd window = 0;
  unsigned id = 0;
  wparam w = 0;
  lparam l = 0;
};

// Packing helpers of the designed parameter layouts.
constexpr unsigned low_word(std::uint64_t v) { return static_cast<unsigned>(v & 0xFFFF); }
constexpr unsigned high_word(std::uint64_t v) { return static_cast<unsigned>((v >> 16) & 0xFFFF); }
constexpr wparam make_wparam(unsigned low, unsigned high) { return (low & 0xFFFF) | ((high & 0xFFFFu) << 16); }
// Coordinates are packed as two signed 16-bit values, x low.
constexpr lparam make_point_lparam(int x, int y) {
  return static_cast<lparam>((static_cast<std::uint32_t>(x) & 0xFFFF) | ((static_cast<std::uint32_t>(y) & 0xFFFF) << 16));
}
constexpr int x_of(lparam l) { return static_cast<std::int16_t>(l & 0xFFFF); }
constexpr int y_of(lparam l) { return static_cast<std::int16_t>((l >> 16) & 0xFFFF); }

enum : unsigned {
  WM_NULL = 0x0000,
  WM_CREATE = 0x0001,
  WM_DESTROY = 0x0002,
  WM_MOVE = 0x0003,
  WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006,
  WM_SETFOCUS = 0x0007,
  WM_KILLFOCUS = 0x0008,
  WM_SETTEXT = 0x000C,
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,
  WM_QUIT = 0x0012,
  WM_ERASEBKGND = 0x0014,
  WM_SHOWWINDOW = 0x0018,
  WM_SETCURSOR = 0x0020,
  WM_GETMINMAXINFO = 0x0024,
  WM_DRAWITEM = 0x002B,
  WM_WINDOWPOSCHANGED = 0x0047,
  WM_COPYDATA = 0x004A,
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
  WM_INITDIALOG = 0x0110,
  WM_COMMAND = 0x0111,
  WM_SYSCOMMAND = 0x0112,
  WM_TIMER = 0x0113,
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
  WM_USER = 0x0400,
  // Button control messages.
  BM_GETCHECK = 0x00F0,
  BM_SETCHECK = 0x00F1,
  BM_GETSTATE = 0x00F2,
  BM_SETSTATE = 0x00F3,
  // A reflected WM_DRAWITEM, as the owner hands it back to the control.
  OCM_DRAWITEM = 0x2000 + WM_DRAWITEM,
};

// Command ids and notification codes.
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };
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

// set_window_pos flags and the special insert-after handles.
enum : unsigned {
  SWP_NOSIZE = 0x0001,
  SWP_NOMOVE = 0x0002,
  SWP_NOZORDER = 0x0004,
  SWP_NOREDRAW = 0x0008,
  SWP_NOACTIVATE = 0x0010,
  SWP_SHOWWINDOW = 0x0040,
  SWP_HIDEWINDOW = 0x0080,
};
constexpr hwnd HWND_TOP = 0;
constexpr hwnd HWND_TOPMOST = static_cast<hwnd>(-1);
constexpr hwnd HWND_NOTOPMOST = static_cast<hwnd>(-2);

// Virtual key codes of the keys the programs look at.
enum : unsigned { VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_ESCAPE = 0x1B, VK_SPACE = 0x20 };

// WM_COPYDATA's record: dwData, and the bytes exactly as sent.
struct copy_data {
  std::uint64_t code = 0;
  std::uint32_t size = 0;
  const void* data = nullptr;
};

}  // namespace platform::ui
