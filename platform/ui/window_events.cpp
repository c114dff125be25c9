// GTK events become the designed messages: every pointer event is hit
// tested first (WM_NCHITTEST), then delivered as a client or non-client
// message; "draw" becomes WM_NCPAINT, WM_ERASEBKGND and WM_PAINT; button
// clicks become WM_COMMAND to the owner; keys go through the loop's filters.
#include <gtk/gtk.h>

#include "platform/gfx/canvas.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/ui_records.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"

namespace platform::ui {
namespace {

// Name under which a widget carries its window's handle as GObject data. tag_widget() writes it
// and window_system::hwnd_of_widget() reads it back, so both must use this one key.
constexpr const char* kHandleKey = "velmora-hwnd";

// --- GTK signal handlers: each turns an event into the designed messages.

struct mouse_names {
  unsigned client;
  unsigned non_client;
};

// Delivers a pointer event at canvas point (x, y) / screen point (sx, sy):
// hit test first, then the client or non-client message.
bool deliver_pointer(hwnd h, mouse_names names, unsigned key_state, double x, double y, double sx, double sy) {
  auto w = window_system::lookup(h);
  if (!w) return false;
  const lparam screen = make_point_lparam(static_cast<int>(sx), static_cast<int>(sy));
  int hit = HTCLIENT;
  // Controls are not hit tested, and neither is the window that holds the capture. Their hit stays
  // HTCLIENT, so a captured drag keeps getting client messages even when the pointer is over the
  // frame or outside the window.
  if (w->control() == control_kind::none && window::capture() != h) {
    hit = static_cast<int>(send_message(h, WM_NCHITTEST, 0, screen));
  }
  // The WM_NCHITTEST handler may have destroyed the window; the event then counts as handled and
  // nothing more is sent.
  if (w->destroyed()) return true;
  if (hit == HTCLIENT || names.non_client == 0) {
    // Client messages carry the key state and a point relative to the client area. With the client
    // area at (8, 30) in the window, canvas point (20, 50) becomes (12, 20); a captured pointer
    // left of or above it gives negative values.
    const gfx::rect ci = w->client_area_in_window();
    const message m{h, names.client, key_state,
                    make_point_lparam(static_cast<int>(x) - ci.left, static_cast<int>(y) - ci.top)};
    return dispatch_through_loop(m);
  }
  // The non-client form carries the hit code instead of the key state, and the point stays in
  // screen coordinates.
  return dispatch_through_loop(message{h, names.non_client, static_cast<wparam>(hit), screen});
}

gboolean on_button_press(GtkWidget*, GdkEventButton* e, gpointer data) {
  // GDK reports a third quick press as an ordinary press and then again as this event, so the
  // extra one is swallowed.
  if (e->type == GDK_3BUTTON_PRESS) return TRUE;
  // GDK sends the plain press of the second click before this event, so a handler sees
  // WM_LBUTTONDOWN for that click and then WM_LBUTTONDBLCLK.
  const bool twice = e->type == GDK_2BUTTON_PRESS;
  mouse_names names{};
  if (e->button == 1) {
    names = twice ? mouse_names{WM_LBUTTONDBLCLK, WM_NCLBUTTONDBLCLK} : mouse_names{WM_LBUTTONDOWN, WM_NCLBUTTONDOWN};
  } else if (e->button == 3) {
    names = mouse_names{WM_RBUTTONDOWN, WM_NCRBUTTONDOWN};
  } else {
    return FALSE;
  }
  return deliver_pointer(handle_from(data), names, 1, e->x, e->y, e->x_root, e->y_root);
}

gboolean on_button_release(GtkWidget*, GdkEventButton* e, gpointer data) {
  mouse_names names{};
  if (e->button == 1) {
    names = mouse_names{WM_LBUTTONUP, WM_NCLBUTTONUP};
  } else if (e->button == 3) {
    names = mouse_names{WM_RBUTTONUP, WM_NCRBUTTONUP};
  } else {
    return FALSE;
  }
  return deliver_pointer(handle_from(data), names, 0, e->x, e->y, e->x_root, e->y_root);
}

gboolean on_motion(GtkWidget*, GdkEventMotion* e, gpointer data) {
  const unsigned keys = (e->state & GDK_BUTTON1_MASK) ? 1 : 0;
  return deliver_pointer(handle_from(data), mouse_names{WM_MOUSEMOVE, WM_NCMOUSEMOVE}, keys, e->x, e->y, e->x_root,
                         e->y_root);
}

gboolean on_leave(GtkWidget*, GdkEventCrossing* e, gpointer data) {
  // An inferior crossing means that the pointer went into a child GDK window, so it is still
  // inside this one and has not left.
  if (e->detail == GDK_NOTIFY_INFERIOR) return FALSE;
  auto w = window_system::lookup(handle_from(data));
  return w && window_system::pointer_left(*w);
}

gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  // GTK can run "draw" for the layout's outer GDK window as well as for its bin window. Painting
  // only for the bin window, which holds the content, keeps the messages from being sent for the
  // wrong surface.
  if (GTK_IS_LAYOUT(widget) && !gtk_cairo_should_draw_window(cr, gtk_layout_get_bin_window(GTK_LAYOUT(widget)))) {
    return FALSE;
  }
  const hwnd h = handle_from(data);
  auto w = window_system::lookup(h);
  if (!w || w->destroyed()) return FALSE;
  {
    // The inner block ends this canvas before the client canvas is set up on the same cairo
    // context. WM_NCPAINT gets the whole window, with no translation or client clip.
    gfx::canvas whole(cr);
    send_message(h, WM_NCPAINT, reinterpret_cast<wparam>(&whole), 0);
  }
  if (w->destroyed()) return FALSE;
  const gfx::rect ci = w->client_area_in_window();
  gfx::canvas client(cr);
  // The translation comes before the clip because the clip rectangle is in client coordinates.
  // With the client area at (8, 30), client point (0, 0) lands on canvas point (8, 30).
  client.translate(ci.left, ci.top);
  client.clip(gfx::rect{0, 0, ci.width(), ci.height()});
  send_message(h, WM_ERASEBKGND, reinterpret_cast<wparam>(&client), 0);
  // The erase handler may destroy the window, hence the second check before WM_PAINT.
  if (!w->destroyed()) send_message(h, WM_PAINT, reinterpret_cast<wparam>(&client), 0);
  return FALSE;  // the container goes on to draw the children
}

// Asks the owner to paint the button. Answering TRUE stops the signal before GTK's own button
// drawing, so the picture is wholly the owner's.
gboolean on_owner_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  const hwnd h = handle_from(data);
  auto w = window_system::lookup(h);
  if (!w || w->destroyed()) return TRUE;
  gfx::canvas canvas(cr);
  draw_item item;
  item.control_id = w->control_id();
  item.control = h;
  const GtkStateFlags state = gtk_widget_get_state_flags(widget);
  item.state = (state & GTK_STATE_FLAG_ACTIVE) ? static_cast<unsigned>(ODS_SELECTED) : 0u;
  if (gtk_widget_has_focus(widget)) item.state |= ODS_FOCUS;
  item.area = gfx::rect{0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
  item.target = &canvas;
  // The item and the canvas it points to are locals of this call, so the owner may use them only
  // while it handles WM_DRAWITEM.
  send_message(w->parent(), WM_DRAWITEM, static_cast<wparam>(w->control_id()), reinterpret_cast<lparam>(&item));
  return TRUE;
}

void on_clicked(GtkButton*, gpointer data) {
  const hwnd h = handle_from(data);
  auto w = window_system::lookup(h);
  if (!w || w->destroyed()) return;
  send_message(w->parent(), WM_COMMAND, make_wparam(static_cast<unsigned>(w->control_id()), BN_CLICKED),
               static_cast<lparam>(h));
}

// Maps a GDK key to its virtual key, or to 0 for a key that has none here. Letters and digits use
// their upper-case ASCII code as virtual key, so 'a' gives 'A' (65); F5 gives VK_F1 + 4.
unsigned virtual_key_of(const GdkEventKey* e) {
  switch (e->keyval) {
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return VK_RETURN;
    case GDK_KEY_Tab: return VK_TAB;
    case GDK_KEY_BackSpace: return VK_BACK;
    case GDK_KEY_space: return VK_SPACE;
    default: break;
  }
  if (e->keyval >= GDK_KEY_F1 && e->keyval <= GDK_KEY_F12) return VK_F1 + (e->keyval - GDK_KEY_F1);
  const guint upper = gdk_keyval_to_upper(e->keyval);
  if ((upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9')) return upper;
  return 0;
}

// GTK delivers keys to the top-level, so the target is looked up from the focused widget, with the
// top-level as fallback. A key that has no virtual key, or that the loop does not take, goes on to
// GTK, which lets an entry handle it.
gboolean on_key(GtkWidget* widget, GdkEventKey* e, gpointer data) {
  const unsigned vk = virtual_key_of(e);
  if (vk == 0) return FALSE;
  hwnd target = handle_from(data);
  if (GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget))) {
    if (const hwnd f = window_system::hwnd_of_widget(focus)) target = f;
  }
  const unsigned id = e->type == GDK_KEY_PRESS ? WM_KEYDOWN : WM_KEYUP;
  return dispatch_through_loop(message{target, id, vk, 0}) ? TRUE : FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  send_message(handle_from(data), WM_CLOSE);
  // TRUE also keeps GTK from destroying the widget by itself, which would leave the record without
  // its widget.
  return TRUE;  // the handlers decide whether the window goes
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* e, gpointer data) {
  auto w = window_system::lookup(handle_from(data));
  if (w && !w->destroyed()) window_system::note_configure(*w, e->x, e->y, e->width, e->height);
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer data) {
  auto w = window_system::lookup(handle_from(data));
  if (!w || w->destroyed()) return FALSE;
  const bool minimized = e->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
  const bool maximized = e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  window_system::note_state(*w, minimized, maximized);
  return FALSE;
}

gboolean on_focus_change(GtkWidget*, GdkEventFocus* e, gpointer data) {
  const hwnd h = handle_from(data);
  if (!is_window(h)) return FALSE;
  send_message(h, WM_ACTIVATE, e->in ? WA_ACTIVE : WA_INACTIVE, 0);
  send_message(h, WM_NCACTIVATE, e->in ? 1 : 0, 0);
  return FALSE;
}

}  // namespace

void tag_widget(void* widget, hwnd h) { g_object_set_data(G_OBJECT(widget), kHandleKey, data_from(h)); }

// Walks up from the widget to the nearest tagged ancestor, so an inner widget, such as the text
// view inside a scrolled window, resolves to the window around it. Gives 0 for null or when no
// ancestor is tagged.
hwnd window_system::hwnd_of_widget(void* widget) {
  for (GtkWidget* wgt = as_widget(widget); wgt; wgt = gtk_widget_get_parent(wgt)) {
    if (gpointer d = g_object_get_data(G_OBJECT(wgt), kHandleKey)) return handle_from(d);
  }
  return 0;
}

void window_system::connect_signals(window& w) {
  GtkWidget* widget = as_widget(w.widget_);
  // The signals carry the handle, not the record's address, so an event that comes after the
  // window has gone fails its lookup instead of reaching a dead record.
  const gpointer data = data_from(w.handle_);
  const gint pointer_events = GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                              GDK_LEAVE_NOTIFY_MASK | GDK_ENTER_NOTIFY_MASK;
  GtkWidget* input = w.canvas_ ? as_widget(w.canvas_) : widget;
  // A window with a canvas takes its input there, and a button takes it on itself. Other controls,
  // such as labels and entries, keep GTK's own mouse handling.
  if (GTK_IS_BUTTON(widget) || w.canvas_) {
    gtk_widget_add_events(input, pointer_events);
    g_signal_connect(input, "button-press-event", G_CALLBACK(on_button_press), data);
    g_signal_connect(input, "button-release-event", G_CALLBACK(on_button_release), data);
    g_signal_connect(input, "motion-notify-event", G_CALLBACK(on_motion), data);
    g_signal_connect(input, "leave-notify-event", G_CALLBACK(on_leave), data);
  }
  // Handlers connected this way run before the widget's default drawing, so the window's own
  // painting lies beneath its children.
  if (w.canvas_) g_signal_connect(input, "draw", G_CALLBACK(on_draw), data);
  if (GTK_IS_BUTTON(widget)) g_signal_connect(widget, "clicked", G_CALLBACK(on_clicked), data);
  if (w.control_ == control_kind::owner_draw_button) g_signal_connect(widget, "draw", G_CALLBACK(on_owner_draw), data);
  // A GtkPlug is a GtkWindow too, so embedded windows get these signals as well.
  if (GTK_IS_WINDOW(widget)) {
    gtk_widget_add_events(widget, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK);
    g_signal_connect(widget, "key-press-event", G_CALLBACK(on_key), data);
    g_signal_connect(widget, "key-release-event", G_CALLBACK(on_key), data);
    g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), data);
    g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), data);
    g_signal_connect(widget, "window-state-event", G_CALLBACK(on_window_state), data);
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus_change), data);
    g_signal_connect(widget, "focus-out-event", G_CALLBACK(on_focus_change), data);
  }
}

// GTK emits "clicked" when set_active changes the state, so on_clicked is blocked around the
// change. The block matches both the function and the handle given to connect_signals(); each
// block needs its unblock, or real clicks would no longer reach the owner.
void window_system::set_check_quietly(window& w, bool checked) {
  // Setting the state is no click: no WM_COMMAND goes to the owner.
  g_signal_handlers_block_by_func(w.widget_, reinterpret_cast<gpointer>(on_clicked), data_from(w.handle_));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.widget_), checked);
  g_signal_handlers_unblock_by_func(w.widget_, reinterpret_cast<gpointer>(on_clicked), data_from(w.handle_));
}

}  // namespace platform::ui
