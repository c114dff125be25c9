// Windows of the desktop programs, over GTK 3 on X11.
//
// A window is a record owned by the layer (as a system window is): created by
// create_window(), reached by its 64-bit handle, destroyed by
// destroy_window(). Its behaviour is a chain of message handlers: the
// handler given at creation, then any handlers that subclass it later; a
// message goes to the newest first, and what no handler takes gets the
// default handling (close a dialog as IDCANCEL, start a move or resize drag
// from the non-client hit codes, fill the background...).
//
// Every window shows a GTK widget: a top-level is a GtkWindow (or a GtkPlug
// when it lives inside another process's window), a child window is a
// canvas inside its parent, a control is the matching GTK widget (button,
// check box, label, read-only entry). GTK events become the designed
// messages: WM_NCHITTEST first for every mouse event, then the client mouse
// messages or their non-client forms; "draw" becomes WM_NCPAINT,
// WM_ERASEBKGND and WM_PAINT with a canvas clipped to the update area.
//
// Thread-safety: everything here runs on the GUI thread (the thread that
// called initialize()), except post_message(), which any thread may call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"
#include "platform/gfx/region.h"
#include "platform/ui/messages.h"

namespace platform::ui {

class window;

// One link of a window's behaviour. Returns true when it handled the message
// (its answer in `result`), false to let the next older handler, and finally
// the default handling, see it.
class message_handler {
 public:
  virtual ~message_handler() = default;
  virtual bool handle_message(window& w, unsigned msg, wparam wp, lparam lp, lresult& result) = 0;
};

enum class window_kind {
  top_level,  // an ordinary top-level window
  dialog,     // a top-level dialog: WM_INITDIALOG, WM_CLOSE as IDCANCEL
  child,      // a window inside another window's client area
  child_dialog,  // a dialog that lives inside another window
  control,    // a standard control inside a dialog or window
};

enum class control_kind {
  none,
  push_button,
  owner_draw_button,  // drawn by its owner through WM_DRAWITEM
  check_box,          // an automatic check box
  static_text,
  read_only_edit,
  // A read-only edit of several lines: long lines wrap, and a text longer
  // than its rectangle scrolls inside it (the rectangle stays).
  read_only_multiline_edit,
};

struct window_options {
  window_kind kind = window_kind::top_level;
  control_kind control = control_kind::none;
  std::wstring title;
  // Screen coordinates for top-levels, the parent's client coordinates for
  // children and controls.
  gfx::rect bounds;
  // The owner of a top-level (may be 0), the parent of a child or control.
  hwnd parent = 0;
  int control_id = 0;
  message_handler* handler = nullptr;  // borrowed; must outlive the window
  lparam create_param = 0;             // WM_CREATE / WM_INITDIALOG's lParam
  bool tool_window = false;            // no task-bar entry
  bool topmost = false;
  // A top-level window that will be shown inside another process's window
  // (XEmbed): a GtkPlug whose id embed_id() gives.
  bool embedded = false;
};

// Creates the window (hidden unless it is a control), runs WM_NCCALCSIZE and
// WM_CREATE (WM_INITDIALOG for dialogs), and returns its handle; 0 when no
// window could be made (no display, a parent that does not exist, or a
// WM_CREATE answer of -1).
hwnd create_window(const window_options& options);

// The window of a handle of this process, or nullptr. The pointer stays
// valid while the window exists; never keep it across messages that may
// destroy it.
window* find_local_window(hwnd h);
bool is_window(hwnd h);

// Destroys the window and its children: WM_DESTROY, then WM_NCDESTROY, then
// the record goes. Safe inside the window's own handlers: the record lives
// until the outermost dispatch to it has returned.
bool destroy_window(hwnd h);

// Dispatches at once to a window of this process and returns its answer
// (0 for a window that does not exist). A window of another process gets
// the message through the window-message layer (platform/winmsg), which
// waits for its answer and keeps this thread answering messages meanwhile.
lresult send_message(hwnd h, unsigned msg, wparam wp = 0, lparam lp = 0);

// Queues the message for the GUI thread; callable from any thread. Returns
// false when the window does not exist at the time of the call. Windows of
// other processes get it through the window-message layer.
bool post_message(hwnd h, unsigned msg, wparam wp = 0, lparam lp = 0);

class window {
 public:
  window(const window&) = delete;
  window& operator=(const window&) = delete;
  ~window();

  hwnd handle() const { return handle_; }
  hwnd parent() const { return parent_; }
  window_kind kind() const { return kind_; }
  control_kind control() const { return control_; }
  int control_id() const { return control_id_; }
  bool is_dialog() const { return kind_ == window_kind::dialog || kind_ == window_kind::child_dialog; }
  bool is_top_level() const { return kind_ == window_kind::top_level || kind_ == window_kind::dialog; }
  bool destroyed() const { return destroyed_; }

  // Subclassing: `h` sees every message before the handlers already there.
  void subclass(message_handler* h);
  // Removes `h` from the chain (no effect when it is not there).
  void unsubclass(message_handler* h);
  bool is_subclassed_by(const message_handler* h) const;
  // Whether `h` is the newest handler: no one subclassed the window after it.
  bool is_newest_handler(const message_handler* h) const { return !chain_.empty() && chain_.back() == h; }
  // Hands the message to the handlers older than `from`, then the default.
  lresult call_next(const message_handler* from, unsigned msg, wparam wp, lparam lp);
  // The default handling alone.
  lresult default_handling(unsigned msg, wparam wp, lparam lp);

  // Geometry. Window rectangles are in screen coordinates; client
  // rectangles start at (0, 0).
  gfx::rect window_rect() const;
  gfx::rect client_rect() const;
  // The client area's place inside the window (what WM_NCCALCSIZE left).
  gfx::rect client_area_in_window() const { return client_in_window_; }
  gfx::point client_to_screen(gfx::point p) const;
  gfx::point screen_to_client(gfx::point p) const;
  // Moves and sizes the window; WM_MOVE and WM_SIZE reach the handlers
  // before this returns. For children, x and y are in the parent's client
  // coordinates.
  void move(int x, int y, int width, int height, bool repaint = true);
  void set_pos(hwnd insert_after, int x, int y, int width, int height, unsigned flags);

  void show(int show_command);
  bool visible() const;
  bool minimized() const { return minimized_; }
  bool maximized() const { return maximized_; }

  void set_text(const std::wstring& text);
  std::wstring text() const;
  // The text shown when the pointer rests on the window; empty for none.
  void set_tooltip(const std::wstring& text);

  // Repaints: queue the area (client coordinates; whole window when null),
  // and with `now` paint before returning.
  void invalidate(const gfx::rect* area = nullptr, bool now = false);
  // The designed RedrawWindow with RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW.
  void redraw_now(const gfx::rect* area = nullptr) { invalidate(area, true); }

  // The window's outline; pixels outside it are neither drawn nor take
  // input. An empty optional region (nullptr) restores the full rectangle.
  void set_region(const gfx::region* shape);
  bool has_region() const { return has_region_; }
  // Whole-window opacity, 0 to 255 (needs a compositing desktop to show).
  void set_opacity(unsigned alpha);
  unsigned opacity() const { return opacity_; }

  enum class cursor_shape { arrow, hand, wait, size_all };
  void set_cursor(cursor_shape shape);

  // WM_MOUSELEAVE once, when the pointer next leaves the window.
  void track_mouse_leave();
  // Mouse capture: every pointer event goes to this window until released.
  void set_capture();
  static void release_capture();
  static hwnd capture();

  void set_focus();
  void set_foreground();
  void enable(bool on);
  bool enabled() const;

  // Timers: WM_TIMER with wParam = id every `period_ms` until killed or the
  // window goes. Setting an existing id restarts it.
  void set_timer(unsigned id, unsigned period_ms);
  bool kill_timer(unsigned id);

  void set_topmost(bool on);
  void set_tool_window(bool on);
  // WM_SETICON for ICON_BIG and ICON_SMALL: the pictures the task bar, the
  // window list and the frame show for a top-level (or an embedded
  // top-level); an empty picture is left out. Windows that are no top-level
  // have no icon: false.
  bool set_icon(const gfx::image& big, const gfx::image& small);

  // The child control of a dialog with that id, or 0.
  hwnd child_by_id(int id) const;
  const std::vector<hwnd>& children() const { return children_; }

  // A child or child dialog whose parent belongs to another process is a
  // GtkPlug shown in that process's window; its place is in the parent's
  // client coordinates, told to the parent's layer.
  bool shown_in_other_process() const { return foreign_parent_; }

  // The X window id of the window (a top-level's frame, a plug's id for an
  // embedded window). 0 while unrealised.
  unsigned long native_id() const;
  // The GTK widget that shows the window (GtkWidget*), for the layer's
  // neighbours (embedding, the web view host).
  void* widget() const { return widget_; }
  // The container children are placed into (a GtkLayout).
  void* canvas_widget() const { return canvas_; }

 private:
  friend class window_system;
  explicit window(hwnd h) : handle_(h) {}

  hwnd handle_;
  hwnd parent_ = 0;
  window_kind kind_ = window_kind::top_level;
  control_kind control_ = control_kind::none;
  int control_id_ = 0;
  std::vector<message_handler*> chain_;  // oldest first
  std::vector<hwnd> children_;
  std::wstring text_;
  gfx::rect rect_;              // screen (top-level) or parent client (child)
  gfx::rect client_in_window_;  // from WM_NCCALCSIZE
  void* widget_ = nullptr;      // GtkWidget*: GtkWindow, GtkPlug, canvas or control
  void* canvas_ = nullptr;      // GtkLayout* that shows the window and holds children
  bool destroyed_ = false;
  bool visible_ = false;
  bool minimized_ = false;
  bool maximized_ = false;
  bool has_region_ = false;
  bool tracking_leave_ = false;
  bool checked_ = false;
  bool pushed_ = false;
  bool geometry_pending_ = false;  // our own move not yet confirmed by X
  bool foreign_parent_ = false;    // a child shown inside another process's window
  // Other processes' windows shown in this one: each guest, the host that
  // shows it, and whether the guest is shown (its host is mapped only then,
  // so that a hidden guest's host never covers a shown one's).
  struct embedded_guest {
    hwnd guest = 0;
    hwnd host = 0;
    bool shown = false;
  };
  std::vector<embedded_guest> embedded_guests_;
  gfx::rect pending_rect_;
  unsigned opacity_ = 255;
  std::vector<std::pair<unsigned, unsigned>> timers_;  // id, GLib source
  int dispatch_depth_ = 0;
};

// Brings up GTK on the X display; false when there is no display. Call once
// on the thread that will run the windows.
bool initialize();

// The primary screen's size and its work area (the screen minus panels).
gfx::size screen_size();
gfx::rect work_area();
gfx::point cursor_pos();

// A top-level window of this user, in any process, whose title is exactly
// `title` (the designed FindWindow), or 0.
hwnd find_window(const std::wstring& title);
hwnd focus_window();
hwnd active_window();
// GetKeyState for the modifier keys VK_SHIFT, VK_CONTROL and VK_MENU: the
// high bit (0x8000) is set while the key is held in the input being
// handled now; 0 for any other key, and outside input.
short get_key_state(unsigned vk);

}  // namespace platform::ui
