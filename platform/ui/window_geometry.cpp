// Where windows stand and how they look: geometry (delivered at once, as
// the designed MoveWindow does), show states, text, repainting, shapes,
// opacity, cursors, capture, focus and timers.
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <gdk/gdkx.h>

#include <algorithm>

#include "platform/text.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"
#include "platform/winmsg/window_messages.h"

namespace platform::ui {
namespace {
// Handle of the window that took the pointer with set_capture(), or 0 for none. The event code
// reads it through capture() to leave out the hit test.
hwnd g_capture = 0;  // GUI thread only
}  // namespace

// A child adds its place to the parent's client origin, and the parent finds its own origin the
// same way, up to a top-level. A child at (10, 20) in a parent at (100, 100) whose client area
// starts at (8, 30) gives (118, 150). If the parent is gone, the stored rectangle comes back
// unconverted.
gfx::rect window::window_rect() const {
  if (is_top_level() || foreign_parent_) return rect_;
  auto parent = window_system::lookup(parent_);
  if (!parent) return rect_;
  const gfx::point origin = parent->client_to_screen(gfx::point{rect_.left, rect_.top});
  return gfx::rect::from_size(origin.x, origin.y, rect_.width(), rect_.height());
}

gfx::rect window::client_rect() const {
  return gfx::rect{0, 0, client_in_window_.width(), client_in_window_.height()};
}

gfx::point window::client_to_screen(gfx::point p) const {
  const gfx::rect outer = window_rect();
  return gfx::point{outer.left + client_in_window_.left + p.x, outer.top + client_in_window_.top + p.y};
}

// Subtracts the screen position of client point (0, 0), which makes it the exact inverse of
// client_to_screen(). Points left of or above the client area come out negative.
gfx::point window::screen_to_client(gfx::point p) const {
  const gfx::point origin = client_to_screen(gfx::point{0, 0});
  return gfx::point{p.x - origin.x, p.y - origin.y};
}

void window::move(int x, int y, int width, int height, bool repaint) {
  // HWND_TOP is only a filler here: SWP_NOZORDER makes set_pos() ignore it.
  set_pos(HWND_TOP, x, y, width, height, SWP_NOZORDER | (repaint ? 0u : SWP_NOREDRAW));
}

// Works in a fixed order: stored rectangle, GTK and X, client area, WM_MOVE, WM_SIZE, repaint,
// frame change, show or hide. The handlers called on the way may destroy the window, so the later
// steps ask is_window() again with the local copy of the handle.
void window::set_pos(hwnd insert_after, int x, int y, int width, int height, unsigned flags) {
  if (destroyed_) return;
  if (!(flags & SWP_NOZORDER)) {
    if (insert_after == HWND_TOPMOST) set_topmost(true);
    if (insert_after == HWND_NOTOPMOST) set_topmost(false);
  }
  // Position and size are replaced independently, each unless its flag forbids it. A 200 by 100
  // window at (10, 10) moved to (30, 10) with SWP_NOSIZE stays 200 by 100; negative sizes become
  // 0.
  gfx::rect next = rect_;
  if (!(flags & SWP_NOMOVE)) next = gfx::rect::from_size(x, y, next.width(), next.height());
  if (!(flags & SWP_NOSIZE)) next = gfx::rect::from_size(next.left, next.top, std::max(0, width), std::max(0, height));
  const bool moved = next.left != rect_.left || next.top != rect_.top;
  const bool sized = next.width() != rect_.width() || next.height() != rect_.height();
  const hwnd h = handle_;
  if (moved || sized) {
    rect_ = next;
    if (is_top_level() && GTK_IS_WINDOW(widget_)) {
      GtkWindow* gw = GTK_WINDOW(widget_);
      if (!GTK_IS_PLUG(widget_)) gtk_window_move(gw, rect_.left, rect_.top);
      // GTK takes no size below 1, so an empty window is asked for as 1 by 1 while rect_ keeps the
      // 0. A plug is resized but not moved, since its place is set by the window that embeds it.
      gtk_window_resize(gw, std::max(1, rect_.width()), std::max(1, rect_.height()));
      // GTK skips a request equal to its last one, which another client
      // may have changed meanwhile (a resize from outside): the X window is
      // told directly as well.
      GdkWindow* native = gtk_widget_get_window(as_widget(widget_));
      if (native && gtk_widget_get_mapped(as_widget(widget_)) && !GTK_IS_PLUG(widget_)) {
        gdk_window_move_resize(native, rect_.left, rect_.top, std::max(1, rect_.width()), std::max(1, rect_.height()));
      }
      // Only a mapped window that is no plug was also sent the direct X request above, so only
      // then is there a move left to confirm.
      geometry_pending_ = gtk_widget_get_mapped(as_widget(widget_)) && !GTK_IS_PLUG(widget_);
      pending_rect_ = rect_;
    } else {
      window_system::place_in_parent(*this);
    }
    // Must come before the messages, because both read client_in_window_. A pure move can skip it,
    // since that rectangle is relative to the window.
    if (sized) window_system::recompute_client_area(*this);
    // Delivered before returning, as the designed MoveWindow does.
    if (moved && is_window(h)) {
      // WM_MOVE tells where the client area starts, not the window: on the screen for a top-level,
      // in the parent's client area for a child. A child at (10, 20) with a client inset of (2, 3)
      // reports (12, 23).
      const gfx::point origin =
          is_top_level() ? client_to_screen(gfx::point{0, 0})
                         : gfx::point{rect_.left + client_in_window_.left, rect_.top + client_in_window_.top};
      send_message(h, WM_MOVE, 0, make_point_lparam(origin.x, origin.y));
    }
    if (sized && is_window(h)) {
      // WM_SIZE likewise carries the client size, without the frame.
      send_message(h, WM_SIZE, maximized_ ? SIZE_MAXIMIZED : SIZE_RESTORED,
                   make_point_lparam(client_in_window_.width(), client_in_window_.height()));
    }
    if (is_window(h) && !(flags & SWP_NOREDRAW)) invalidate();
  }
  if (!is_window(h)) return;
  // Lets a caller have WM_NCCALCSIZE's result renewed even when neither place nor size changed.
  if (flags & SWP_FRAMECHANGED) {
    window_system::recompute_client_area(*this);
    if (is_window(h) && !(flags & SWP_NOREDRAW)) invalidate();
  }
  if (!is_window(h)) return;
  if (flags & SWP_SHOWWINDOW) show(SW_SHOW);
  if (flags & SWP_HIDEWINDOW) show(SW_HIDE);
}

// Each branch updates the stored flags along with the GTK call. The messages at the end depend on
// a change of visible_, so showing a shown window again sends nothing, and minimizing, which
// leaves visible_ alone, sends no WM_SHOWWINDOW.
void window::show(int command) {
  if (destroyed_ || !widget_) return;
  GtkWidget* widget = as_widget(widget_);
  const bool was_visible = visible_;
  switch (command) {
    case SW_HIDE:
      gtk_widget_hide(widget);
      visible_ = false;
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      if (GTK_IS_WINDOW(widget)) gtk_window_iconify(GTK_WINDOW(widget));
      minimized_ = true;
      break;
    case SW_SHOWMAXIMIZED:
      gtk_widget_show(widget);
      visible_ = true;
      if (GTK_IS_WINDOW(widget)) gtk_window_maximize(GTK_WINDOW(widget));
      maximized_ = true;
      break;
    case SW_RESTORE:
      if (GTK_IS_WINDOW(widget)) {
        gtk_window_deiconify(GTK_WINDOW(widget));
        gtk_window_unmaximize(GTK_WINDOW(widget));
      }
      minimized_ = maximized_ = false;
      gtk_widget_show(widget);
      visible_ = true;
      break;
    default:
      // A window manager may place a window anew each time it is shown, so the stored position is
      // asked for again just before. A plug has no screen position of its own to ask for.
      if (is_top_level() && !GTK_IS_PLUG(widget) && !visible_) {
        gtk_window_move(GTK_WINDOW(widget), rect_.left, rect_.top);
      }
      gtk_widget_show(widget);
      visible_ = true;
      break;
  }
  if (was_visible != visible_ && foreign_parent_) {
    // The host maps its place for this window only while it is shown.
    post_message(parent_, WM_LAYER_EMBED_SHOW, handle_, visible_ ? 1 : 0);
  }
  if (was_visible != visible_) send_message(handle_, WM_SHOWWINDOW, visible_ ? 1 : 0, 0);
}

bool window::visible() const { return visible_ && !destroyed_; }

// The stored copy is what text() returns, so it is set even when there is no widget yet. The
// widget then gets the same text as UTF-8 through the call that fits its type; a check box is a
// GtkButton and a plug a GtkWindow, so both fall under those branches.
void window::set_text(const std::wstring& text) {
  text_ = text;
  platform::set_window_text(handle_, text);
  if (!widget_) return;
  const std::string utf8 = wide_to_utf8(text);
  GtkWidget* widget = as_widget(widget_);
  if (GTK_IS_WINDOW(widget)) {
    gtk_window_set_title(GTK_WINDOW(widget), utf8.c_str());
  } else if (GTK_IS_BUTTON(widget)) {
    gtk_button_set_label(GTK_BUTTON(widget), utf8.c_str());
  } else if (GTK_IS_LABEL(widget)) {
    gtk_label_set_text(GTK_LABEL(widget), utf8.c_str());
  } else if (GTK_IS_ENTRY(widget)) {
    // The several-line edit is a text view inside a scrolled window, so the text goes to the
    // child's buffer; -1 means up to the terminating zero.
    gtk_entry_set_text(GTK_ENTRY(widget), utf8.c_str());
  } else if (GTK_IS_SCROLLED_WINDOW(widget) && GTK_IS_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(widget)))) {
    GtkTextView* view = GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(widget)));
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(view), utf8.c_str(), -1);
  }
  // A window that is no control may draw its title itself, so it is repainted; GTK redraws its own
  // controls.
  if (control_ == control_kind::none) invalidate();
}

std::wstring window::text() const { return text_; }

void window::set_tooltip(const std::wstring& text) {
  if (!widget_) return;
  if (text.empty()) {
    gtk_widget_set_has_tooltip(as_widget(widget_), FALSE);
  } else {
    // Setting a text also turns the tooltip on again after an empty one switched it off.
    gtk_widget_set_tooltip_text(as_widget(widget_), wide_to_utf8(text).c_str());
  }
}

void window::invalidate(const gfx::rect* area, bool now) {
  if (!widget_) return;
  GtkWidget* target = as_widget(canvas_ ? canvas_ : widget_);
  if (area) {
    // The area is shifted from client to widget coordinates: with the client area at (8, 30), an
    // area at (5, 5) is queued at (13, 35).
    gtk_widget_queue_draw_area(target, area->left + client_in_window_.left, area->top + client_in_window_.top,
                               area->width(), area->height());
  } else {
    gtk_widget_queue_draw(target);
  }
  if (now) {
    // GTK 3 keeps no other way to paint before returning, which the designed
    // RDW_UPDATENOW asks for.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (GdkWindow* gdk = gtk_widget_get_window(target)) gdk_window_process_updates(gdk, TRUE);
#pragma GCC diagnostic pop
  }
}

void window::set_region(const gfx::region* shape) {
  if (!widget_) return;
  GtkWidget* target = as_widget(widget_);
  if (!shape) {
    gtk_widget_shape_combine_region(target, nullptr);
    gtk_widget_input_shape_combine_region(target, nullptr);
    has_region_ = false;
    return;
  }
  // The drawing shape and the input shape are set from the same region, so that clicks outside the
  // outline go through to what lies below. GTK keeps its own copy, so the region is released here.
  cairo_region_t* r = shape->to_cairo();
  gtk_widget_shape_combine_region(target, r);
  gtk_widget_input_shape_combine_region(target, r);
  cairo_region_destroy(r);
  has_region_ = true;
}

// Values above 255 are cut to 255, and GTK gets a fraction: 128 becomes about 0.5. The value is
// stored even without a widget.
void window::set_opacity(unsigned alpha) {
  opacity_ = std::min(alpha, 255u);
  if (widget_) gtk_widget_set_opacity(as_widget(widget_), opacity_ / 255.0);
}

void window::set_cursor(cursor_shape shape) {
  GtkWidget* target = as_widget(canvas_ ? canvas_ : widget_);
  if (!target) return;
  // A GtkLayout shows its content in its bin window, which covers the widget's own GDK window, so
  // the cursor must be set there. Before the widget is realised there is no GDK window, and the
  // call has no effect.
  GdkWindow* gdk = GTK_IS_LAYOUT(target) ? gtk_layout_get_bin_window(GTK_LAYOUT(target)) : gtk_widget_get_window(target);
  if (!gdk) return;
  const char* name = "default";
  switch (shape) {
    case cursor_shape::hand: name = "pointer"; break;
    case cursor_shape::wait: name = "wait"; break;
    case cursor_shape::size_all: name = "move"; break;
    case cursor_shape::arrow: break;
  }
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(gdk), name);
  gdk_window_set_cursor(gdk, cursor);
  // The GDK window holds its own reference to the cursor, so the one made here is dropped.
  if (cursor) g_object_unref(cursor);
}

void window::track_mouse_leave() { tracking_leave_ = true; }

void window::set_capture() {
  GtkWidget* target = as_widget(canvas_ ? canvas_ : widget_);
  // A grab needs a GDK window, so on an unrealised widget the call leaves the present capture as
  // it is.
  if (!target || !gtk_widget_get_realized(target)) return;
  GdkWindow* gdk = GTK_IS_LAYOUT(target) ? gtk_layout_get_bin_window(GTK_LAYOUT(target)) : gtk_widget_get_window(target);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
  // FALSE turns off owner events: pointer events are reported to this GDK window even when the
  // pointer is over another window of the program.
  gdk_seat_grab(seat, gdk, GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, nullptr, nullptr, nullptr);
  g_capture = handle_;
}

// Does nothing when no window has the capture, so a seat grab that set_capture() did not make is
// left alone. It is static and clears the capture whichever window holds it.
void window::release_capture() {
  if (!g_capture) return;
  g_capture = 0;
  if (GdkDisplay* display = gdk_display_get_default()) gdk_seat_ungrab(gdk_display_get_default_seat(display));
}

hwnd window::capture() { return g_capture; }

void window::set_focus() {
  GtkWidget* target = as_widget(canvas_ ? canvas_ : widget_);
  if (target) gtk_widget_grab_focus(target);
}

// Acts on the top-level above this window, since a child cannot be raised or activated by itself.
void window::set_foreground() {
  window* top = window_system::top_level_of(*this);
  if (!top || !top->widget_ || !GTK_IS_WINDOW(top->widget_)) return;
  gtk_window_present(GTK_WINDOW(top->widget_));
  if (GdkWindow* gdk = gtk_widget_get_window(as_widget(top->widget_))) {
    // X refuses the input focus to a window that is not viewable, hence the check.
    if (gdk_window_is_viewable(gdk)) gdk_window_focus(gdk, GDK_CURRENT_TIME);
  }
}

void window::enable(bool on) {
  if (widget_) gtk_widget_set_sensitive(as_widget(widget_), on);
}

// Reports the window's own setting only; a disabled parent does not change the answer.
bool window::enabled() const { return widget_ && gtk_widget_get_sensitive(as_widget(widget_)); }

namespace {

// Data of one timer source. It names the window by handle, so a tick can find out whether the
// window still exists.
struct timer_context {
  hwnd window;
  unsigned id;
};

// One tick: sends WM_TIMER through the loop and keeps the source running. When the window no
// longer exists, the source removes itself.
gboolean on_timer(gpointer data) {
  const timer_context ctx = *static_cast<timer_context*>(data);
  if (!is_window(ctx.window)) return G_SOURCE_REMOVE;
  dispatch_through_loop(message{ctx.window, WM_TIMER, ctx.id, 0});
  return G_SOURCE_CONTINUE;
}

}  // namespace

// Killing the id first restarts an existing timer and keeps at most one entry per id, which
// kill_timer() relies on when it stops at the first match. A period of 0 becomes 1 ms.
void window::set_timer(unsigned id, unsigned period_ms) {
  kill_timer(id);
  auto* ctx = new timer_context{handle_, id};
  // GLib owns the context from here on and deletes it through the last argument when the source is
  // removed.
  const guint source = g_timeout_add_full(G_PRIORITY_DEFAULT, std::max(1u, period_ms), on_timer, ctx,
                                          [](gpointer p) { delete static_cast<timer_context*>(p); });
  timers_.emplace_back(id, source);
}

bool window::kill_timer(unsigned id) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->first == id) {
      g_source_remove(it->second);
      timers_.erase(it);
      return true;
    }
  }
  return false;
}

// Asks the window manager to keep the window above others; child windows and controls have no such
// state, and the call passes them by.
void window::set_topmost(bool on) {
  if (widget_ && GTK_IS_WINDOW(widget_)) gtk_window_set_keep_above(GTK_WINDOW(widget_), on);
}

void window::set_tool_window(bool on) {
  if (!widget_ || !GTK_IS_WINDOW(widget_)) return;
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(widget_), on);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(widget_), on);
}

bool window::set_icon(const gfx::image& big, const gfx::image& small) {
  if (!widget_ || !GTK_IS_WINDOW(widget_)) return false;
  GList* icons = nullptr;
  for (const gfx::image* picture : {&big, &small}) {
    // An empty picture, or one that gives no pixbuf, is left out. If both are, the list is null
    // and GTK falls back to its default icon.
    if (picture->empty()) continue;
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(picture->surface(), 0, 0, picture->width(), picture->height());
    if (pixbuf) icons = g_list_append(icons, pixbuf);
  }
  gtk_window_set_icon_list(GTK_WINDOW(widget_), icons);
  // The window takes its own references to the pixbufs, so the list and the references made here
  // are released.
  g_list_free_full(icons, g_object_unref);
  return true;
}

// Searches direct children only and skips owned top-levels. With a duplicate id the first in
// children_ wins; id 0 matches a child that was created without an id.
hwnd window::child_by_id(int id) const {
  for (hwnd child : children_) {
    if (auto c = window_system::lookup(child); c && !c->is_top_level() && c->control_id_ == id) return child;
  }
  return 0;
}

unsigned long window::native_id() const {
  if (!widget_) return 0;
  GtkWidget* widget = as_widget(widget_);
  // A plug or socket answers with the id used for embedding; other widgets give the id of their
  // GDK window. Without one, or when it is no X11 window, the answer is 0.
  if (GTK_IS_PLUG(widget)) return gtk_plug_get_id(GTK_PLUG(widget));
  if (GTK_IS_SOCKET(widget)) return gtk_socket_get_id(GTK_SOCKET(widget));
  GdkWindow* gdk = gtk_widget_get_window(widget);
  return gdk && GDK_IS_X11_WINDOW(gdk) ? GDK_WINDOW_XID(gdk) : 0;
}

}  // namespace platform::ui
