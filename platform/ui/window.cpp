/*
 * Keeps this process's windows in a table by local id and gives them window-message behaviour on
 * top of GTK widgets. create() registers a handle, builds the widget, places it and then tells the
 * handler; destroy() undoes this in an order that lets handlers still reach the window. Messages
 * enter through send_message() or from_other_process() and meet in dispatch(), which tries the
 * handler chain and then default_handling(). Windows of other processes are reached through the
 * window-message layer and shown inside one another through XEmbed, with the WM_LAYER_EMBED
 * messages keeping both sides in step.
 */
#include "platform/ui/window.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/gfx/canvas.h"
#include "platform/debug_output.h"
#include "platform/text.h"
#include "platform/ui/embed.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/ui_records.h"
#include "platform/ui/window_system.h"
#include "platform/winmsg/window_messages.h"

namespace platform::ui {
namespace {

// The windows of this process by local id. The mutex guards the map only:
// post_message() looks windows up from any thread; everything else runs on
// the GUI thread.
std::mutex g_table_mutex;
// The table holds the lasting reference to each window; destroy() drops it, and references taken
// by lookup() keep the record alive until their callers return.
std::unordered_map<std::uint32_t, std::shared_ptr<window>> g_windows;

const gfx::colour kDialogFace = gfx::rgb(0xF0, 0xF0, 0xF0);
const gfx::colour kWindowFace = gfx::rgb(0xFF, 0xFF, 0xFF);

}  // namespace

// Local ids are unique only inside one process, so the owner is checked first; otherwise another
// process's handle could match a window here that has the same local id.
std::shared_ptr<window> window_system::lookup(hwnd h) {
  if (owner_process_of(h) != static_cast<std::uint32_t>(::getpid())) return nullptr;
  std::lock_guard<std::mutex> lock(g_table_mutex);
  auto it = g_windows.find(local_id_of(h));
  return it == g_windows.end() ? nullptr : it->second;
}

// The pointer carries no ownership: the temporary reference is gone on return, so it must not be
// kept across a call that may destroy the window.
window* find_local_window(hwnd h) { return window_system::lookup(h).get(); }
// For this process's own handles the table alone decides; the message layer is asked only about
// non-zero handles of other processes.
bool is_window(hwnd h) {
  if (window_system::lookup(h)) return true;
  return owner_process_of(h) != static_cast<std::uint32_t>(::getpid()) && h != 0 && platform::is_window(h);
}

// Offers the message to the handlers from the newest to the oldest until one takes it, and falls
// back to default_handling(). `handled` reports only whether a handler took it, so a default
// answer leaves it false.
lresult window_system::dispatch(window& w, unsigned msg, wparam wp, lparam lp, bool* handled) {
  if (handled) *handled = false;
  // A handler may destroy the window, which drops it from the table; this reference keeps `w`
  // valid for the lines after the loop.
  std::shared_ptr<window> keep = lookup(w.handle_);
  ++w.dispatch_depth_;
  // Handlers may subclass or unsubclass while the loop runs, so it walks a copy. One added during
  // this dispatch first sees the next message.
  const std::vector<message_handler*> chain = w.chain_;
  lresult result = 0;
  bool taken = false;
  for (auto it = chain.rbegin(); it != chain.rend() && !taken; ++it) {
    // A handler removed by an earlier one in this dispatch is skipped.
    if (std::find(w.chain_.begin(), w.chain_.end(), *it) == w.chain_.end()) continue;
    lresult r = 0;
    if ((*it)->handle_message(w, msg, wp, lp, r)) {
      result = r;
      taken = true;
    }
  }
  if (!taken) result = w.default_handling(msg, wp, lp);
  --w.dispatch_depth_;
  if (handled) *handled = taken;
  return result;
}

// Runs a local window's handlers before returning. A null handle, or one of this process that is
// no longer in the table, gives 0.
lresult send_message(hwnd h, unsigned msg, wparam wp, lparam lp) {
  if (auto w = window_system::lookup(h)) return window_system::dispatch(*w, msg, wp, lp);
  // A window of another process: through the window-message layer, which
  // carries WM_COPYDATA's bytes and keeps this thread answering while it
  // waits.
  if (h == 0 || owner_process_of(h) == static_cast<std::uint32_t>(::getpid())) return 0;
  return platform::send_message(h, msg, wp, lp);
}

// The entry the message layer calls, given to it in create(). A window being destroyed stays in
// the table until late in destroy(), so the flag is checked as well as the lookup.
lresult window_system::from_other_process(hwnd h, unsigned msg, wparam wp, lparam lp) {
  auto w = lookup(h);
  if (!w || w->destroyed_) return 0;
  return dispatch(*w, msg, wp, lp);
}

window::~window() = default;

// Null is ignored, and a handler already in the chain keeps its old place instead of moving to the
// front of the order.
void window::subclass(message_handler* h) {
  if (h && !is_subclassed_by(h)) chain_.push_back(h);
}

void window::unsubclass(message_handler* h) { chain_.erase(std::remove(chain_.begin(), chain_.end(), h), chain_.end()); }

bool window::is_subclassed_by(const message_handler* h) const {
  return std::find(chain_.begin(), chain_.end(), h) != chain_.end();
}

// Lets a handler pass a message on to those subclassed before it. With a chain of a, b, c and
// `from` = c, b is asked first, then a, then default_handling(). A `from` that is not in the chain
// makes every handler in it a candidate.
lresult window::call_next(const message_handler* from, unsigned msg, wparam wp, lparam lp) {
  auto pos = std::find(chain_.begin(), chain_.end(), from);
  const std::vector<message_handler*> older(chain_.begin(), pos);
  for (auto it = older.rbegin(); it != older.rend(); ++it) {
    lresult r = 0;
    if ((*it)->handle_message(*this, msg, wp, lp, r)) return r;
  }
  return default_handling(msg, wp, lp);
}

lresult window::default_handling(unsigned msg, wparam wp, lparam lp) {
  switch (msg) {
    case WM_CLOSE:
      // Closing a dialog goes to its handlers as a cancel command, so they choose how it ends; any
      // other window is destroyed at once.
      if (is_dialog()) {
        send_message(handle_, WM_COMMAND, make_wparam(IDCANCEL, 0), 0);
      } else {
        destroy_window(handle_);
      }
      return 0;
    case WM_NCHITTEST: {
      // The point arrives in screen coordinates. The client area is tested first, so what remains
      // inside the window rectangle is its border.
      const gfx::point p = screen_to_client(gfx::point{x_of(lp), y_of(lp)});
      if (client_rect().contains(p.x, p.y)) return HTCLIENT;
      return window_rect().contains(x_of(lp), y_of(lp)) ? HTBORDER : HTNOWHERE;
    }
    case WM_NCLBUTTONDOWN: {
      // The press may come from a child, but only the top-level window can be moved or resized, so
      // the drag starts there.
      window* top = window_system::top_level_of(*this);
      if (!top || !GTK_IS_WINDOW(top->widget_)) return 0;
      GtkWindow* gw = GTK_WINDOW(top->widget_);
      const guint32 time = gtk_get_current_event_time();
      const int x = x_of(lp), y = y_of(lp);
      static const std::pair<int, GdkWindowEdge> kEdges[] = {
          {HTLEFT, GDK_WINDOW_EDGE_WEST},           {HTRIGHT, GDK_WINDOW_EDGE_EAST},
          {HTTOP, GDK_WINDOW_EDGE_NORTH},           {HTBOTTOM, GDK_WINDOW_EDGE_SOUTH},
          {HTTOPLEFT, GDK_WINDOW_EDGE_NORTH_WEST},  {HTTOPRIGHT, GDK_WINDOW_EDGE_NORTH_EAST},
          {HTBOTTOMLEFT, GDK_WINDOW_EDGE_SOUTH_WEST}, {HTBOTTOMRIGHT, GDK_WINDOW_EDGE_SOUTH_EAST}};
      // wParam holds the hit-test code. The caption starts a move and an edge or corner a resize,
      // both with button 1; any other code starts nothing.
      if (static_cast<int>(wp) == HTCAPTION) {
        gtk_window_begin_move_drag(gw, 1, x, y, time);
      } else {
        for (const auto& [code, edge] : kEdges) {
          if (static_cast<int>(wp) == code) gtk_window_begin_resize_drag(gw, edge, 1, x, y, time);
        }
      }
      return 0;
    }
    case WM_ERASEBKGND: {
      // wParam carries the canvas pointer. Controls are left unfilled, yet the answer is 1 for
      // them too.
      auto* c = reinterpret_cast<gfx::canvas*>(wp);
      if (c && control_ == control_kind::none) {
        c->fill_rect(client_rect(), is_dialog() ? kDialogFace : kWindowFace);
      }
      return 1;
    }
    case WM_DRAWITEM: {
      // Notifications go back to the control that sent them.
      const auto* item = reinterpret_cast<const draw_item*>(lp);
      return item ? send_message(item->control, OCM_DRAWITEM, wp, lp) : 0;
    }
    case WM_LAYER_EMBED: {
      // A window of another process asks to be shown in this one.
      const hwnd guest = static_cast<hwnd>(wp);
      const hwnd host = create_embed_host(handle_, gfx::rect{0, 0, 0, 0});
      if (!host) return 0;
      // Hidden until the guest is shown and says where it stands: shown at
      // the origin first, it would cover this window's own top-left corner
      // and carry a copy of those pixels along when moved into place.
      if (window* h = find_local_window(host)) h->show(SW_HIDE);
      embedded_guests_.push_back(embedded_guest{guest, host, false});
      return embed_guest(host, static_cast<unsigned long>(lp)) ? 1 : 0;
    }
    case WM_LAYER_EMBED_PLACE:
    case WM_LAYER_EMBED_SHOW:
      for (embedded_guest& e : embedded_guests_) {
        if (e.guest != static_cast<hwnd>(wp)) continue;
        window* h = find_local_window(e.host);
        if (!h) continue;
        if (msg == WM_LAYER_EMBED_SHOW) {
          // Place and show messages each update their own part of the state, and the visibility
          // below is worked out again after either, so they may come in any order.
          e.shown = lp != 0;
        } else {
          const auto field = [lp](int shift) {
            return static_cast<int>((static_cast<std::uint64_t>(lp) >> shift) & 0xFFFF);
          };
          // Position fields are signed and sizes are not: a field of 0xFFF6 reads as 65526, and
          // the 16-bit cast turns it back into x = -10.
          h->move(static_cast<std::int16_t>(field(0)), static_cast<std::int16_t>(field(16)), field(32), field(48));
        }
        // A guest that is shown but has no area yet stays hidden until a place message gives it a
        // size.
        const bool show = e.shown && h->client_rect().width() > 0 && h->client_rect().height() > 0;
        if (show != h->visible()) h->show(show ? SW_SHOW : SW_HIDE);
      }
      return 0;
    case WM_LAYER_EMBED_GONE:
      for (auto it = embedded_guests_.begin(); it != embedded_guests_.end(); ++it) {
        if (it->guest != static_cast<hwnd>(wp)) continue;
        // The handle is copied out because erasing ends the entry's life. Erasing comes before the
        // destroy, and the loop must stop afterwards since its iterator is no longer valid.
        const hwnd host = it->host;
        embedded_guests_.erase(it);
        destroy_window(host);
        break;
      }
      return 0;
    case BM_GETCHECK:
      // The user can toggle a check box directly in GTK, so the widget's state is read back before
      // answering; other controls answer from the stored flag.
      if (control_ == control_kind::check_box && widget_) {
        checked_ = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget_));
      }
      return checked_ ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
      // Any value other than BST_CHECKED clears the mark.
      checked_ = wp == BST_CHECKED;
      if (control_ == control_kind::check_box && widget_) {
        window_system::set_check_quietly(*this, checked_);
      }
      return 0;
    case BM_GETSTATE:
      return pushed_ ? 0x0004 : 0;
    case BM_SETSTATE:
      pushed_ = wp != 0;
      invalidate();
      return 0;
    default:
      return 0;
  }
}

hwnd create_window(const window_options& options) { return window_system::create(options); }

namespace {

// Builds the GTK widget for a control, with the title as its text. A control of kind none gives
// null, which create() does not pass off as a control.
GtkWidget* make_control(const window_options& options) {
  const std::string text = wide_to_utf8(options.title);
  switch (options.control) {
    case control_kind::push_button:
    case control_kind::owner_draw_button:
      return gtk_button_new_with_label(text.c_str());
    case control_kind::check_box:
      return gtk_check_button_new_with_label(text.c_str());
    case control_kind::static_text: {
      GtkWidget* label = gtk_label_new(text.c_str());
      gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
      gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
      return label;
    }
    case control_kind::read_only_edit: {
      GtkWidget* entry = gtk_entry_new();
      gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
      gtk_editable_set_editable(GTK_EDITABLE(entry), FALSE);
      return entry;
    }
    case control_kind::read_only_multiline_edit: {
      // The view sits in a scrolled window, which the window layer places:
      // a view alone would grow with its text past its rectangle.
      GtkWidget* view = gtk_text_view_new();
      gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
      gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
      gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
      gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text.c_str(), -1);
      gtk_widget_show(view);
      GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
      gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
      gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
      gtk_container_add(GTK_CONTAINER(scrolled), view);
      return scrolled;
    }
    case control_kind::none:
      break;
  }
  return nullptr;
}

}  // namespace

// Registers the handle first, then builds and places the widget, settles the client area and last
// sends WM_INITDIALOG or WM_CREATE. Returns 0 when there is no display, a needed parent is
// missing, the widget cannot be made, or the handler refuses.
hwnd window_system::create(const window_options& options) {
  if (!gdk_display_get_default()) return 0;
  std::shared_ptr<window> parent;
  bool foreign_parent = false;
  if (options.parent) {
    parent = lookup(options.parent);
    // These kinds live inside their parent and fail without it. A top-level window or dialog whose
    // given parent is not found here is still made, just without an owner in GTK.
    const bool needs_parent = options.kind == window_kind::child || options.kind == window_kind::child_dialog ||
                              options.kind == window_kind::control;
    // A child of another process's window is shown there through XEmbed.
    foreign_parent = !parent && needs_parent && options.kind != window_kind::control && is_window(options.parent);
    if (!parent && needs_parent && !foreign_parent) return 0;
  }
  // The handle comes from the window-message layer, so that other processes
  // find the window by its title and reach it with their messages.
  const bool top = options.kind == window_kind::top_level || options.kind == window_kind::dialog;
  hwnd h = 0;
  try {
    h = platform::create_window(options.title, &window_system::from_other_process, top ? 0 : options.parent);
  } catch (const std::exception& e) {
    debug_output(std::string("ui::create_window: no window-message endpoint: ") + e.what());
    return 0;
  }
  std::shared_ptr<window> w(new window(h));
  {
    std::lock_guard<std::mutex> lock(g_table_mutex);
    // The entry must exist before any message is sent, since send_message() finds the window
    // through the table.
    g_windows.emplace(local_id_of(h), w);
  }
  w->foreign_parent_ = foreign_parent;
  w->parent_ = options.parent;
  w->kind_ = options.kind;
  w->control_ = options.kind == window_kind::control ? options.control : control_kind::none;
  w->control_id_ = options.control_id;
  w->text_ = options.title;
  w->rect_ = options.bounds;
  // The whole window counts as client area until recompute_client_area() asks the handler.
  w->client_in_window_ = gfx::rect{0, 0, options.bounds.width(), options.bounds.height()};
  if (options.handler) w->chain_.push_back(options.handler);

  GtkWidget* canvas = nullptr;
  GtkWidget* widget = nullptr;
  if (w->is_top_level() || foreign_parent) {
    // A plug made with id 0 belongs to no socket yet; the embedding side attaches it later by its
    // X id.
    widget = options.embedded || foreign_parent ? gtk_plug_new(0) : gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gw = GTK_WINDOW(widget);
    // There is no window manager frame, so moving and resizing by mouse depend on WM_NCLBUTTONDOWN
    // in default_handling().
    gtk_window_set_decorated(gw, FALSE);
    gtk_window_set_title(gw, wide_to_utf8(options.title).c_str());
    gtk_widget_set_app_paintable(widget, TRUE);
    // GTK takes no size below 1, so empty bounds still give a 1 by 1 window while rect_ keeps the
    // requested values.
    gtk_window_set_default_size(gw, std::max(1, options.bounds.width()), std::max(1, options.bounds.height()));
    gtk_window_resize(gw, std::max(1, options.bounds.width()), std::max(1, options.bounds.height()));
    gtk_window_move(gw, options.bounds.left, options.bounds.top);
    if (parent && GTK_IS_WINDOW(parent->widget_)) gtk_window_set_transient_for(gw, GTK_WINDOW(parent->widget_));
    canvas = gtk_layout_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(widget), canvas);
    gtk_widget_show(canvas);
  } else if (w->control_ != control_kind::none) {
    widget = make_control(options);
    if (widget) gtk_style_context_add_class(gtk_widget_get_style_context(widget), "velmora-control");
  } else {
    widget = gtk_layout_new(nullptr, nullptr);
    canvas = widget;
  }
  if (!widget) {
    {
      std::lock_guard<std::mutex> lock(g_table_mutex);
      // Both registrations are undone, in the table and in the message layer, or the handle would
      // go on naming a window without a widget.
      g_windows.erase(local_id_of(w->handle_));
    }
    platform::destroy_window(h);
    return 0;
  }
  w->widget_ = widget;
  // Stays null for controls; place_in_parent() puts children on the canvas, so a control cannot
  // hold any.
  w->canvas_ = canvas;
  tag_widget(widget, w->handle_);
  if (canvas && canvas != widget) tag_widget(canvas, w->handle_);
  if (canvas) {
    gtk_widget_set_can_focus(canvas, TRUE);
    gtk_widget_set_app_paintable(canvas, TRUE);
  }
  connect_signals(*w);
  if (parent && !w->is_top_level()) {
    parent->children_.push_back(w->handle_);
    place_in_parent(*w);
    if (w->control_ != control_kind::none) {
      // Controls show at once, while other children wait for an explicit show.
      gtk_widget_show(widget);
      w->visible_ = true;
    }
  } else if (parent) {
    parent->children_.push_back(w->handle_);  // owned windows go with their owner
  }
  // A window shown inside another process's is mapped there, by that
  // process, whenever it gets to it, and draws when this one gets to it:
  // the server fills it meanwhile.
  if (GTK_IS_PLUG(widget)) set_server_background(widget, w->is_dialog() ? kDialogFace : kWindowFace);
  // Realizing creates the X window before it is shown, so that its id exists for the embed request
  // below.
  if (GTK_IS_WINDOW(widget)) gtk_widget_realize(widget);
  if (options.tool_window) w->set_tool_window(true);
  if (options.topmost) w->set_topmost(true);
  if (foreign_parent) {
    // The host's layer makes a place for the window and shows it there.
    send_message(options.parent, WM_LAYER_EMBED, h, static_cast<lparam>(w->native_id()));
    place_in_parent(*w);
  }

  // Done before the creation message so that the handler finds the final client area there. It
  // also means a handler can get WM_NCCALCSIZE before WM_CREATE or WM_INITDIALOG.
  recompute_client_area(*w);
  if (w->is_dialog()) {
    send_message(h, WM_INITDIALOG, 0, options.create_param);
  } else if (send_message(h, WM_CREATE, 0, options.create_param) == -1) {
    destroy(h);
    return 0;
  }
  // The handler may have destroyed the window during its own creation message.
  return is_window(h) ? h : 0;
}

void window_system::place_in_parent(window& w) {
  if (w.foreign_parent_) {
    // The 16-bit cast keeps a negative coordinate inside its field: left = -10 becomes 0xFFF6,
    // where sign bits would otherwise overwrite top, width and height.
    const auto field = [](int v) { return static_cast<std::uint64_t>(static_cast<std::uint16_t>(v)); };
    const lparam place = static_cast<lparam>(field(w.rect_.left) | (field(w.rect_.top) << 16) |
                                             (field(w.rect_.width()) << 32) | (field(w.rect_.height()) << 48));
    post_message(w.parent_, WM_LAYER_EMBED_PLACE, w.handle_, place);
    return;
  }
  auto parent = lookup(w.parent_);
  if (!parent || !parent->canvas_) return;
  GtkLayout* layout = GTK_LAYOUT(parent->canvas_);
  GtkWidget* widget = as_widget(w.widget_);
  // rect_ is relative to the parent's client area, but the layout covers the parent's whole
  // window. With the client area at (4, 30), a child at (10, 10) goes to (14, 40).
  const int x = w.rect_.left + parent->client_in_window_.left;
  const int y = w.rect_.top + parent->client_in_window_.top;
  // A widget is put into the layout once; later calls may only move it, as GTK refuses to add a
  // widget that already has a parent.
  if (gtk_widget_get_parent(widget) == GTK_WIDGET(layout)) {
    gtk_layout_move(layout, widget, x, y);
  } else {
    gtk_layout_put(layout, widget, x, y);
  }
  gtk_widget_set_size_request(widget, std::max(0, w.rect_.width()), std::max(0, w.rect_.height()));
  // An embed host's socket fills the host whatever size it is given.
  if (gpointer socket = g_object_get_data(G_OBJECT(widget), "velmora-socket")) {
    gtk_widget_set_size_request(GTK_WIDGET(socket), std::max(0, w.rect_.width()), std::max(0, w.rect_.height()));
  }
}

// Asks the handlers through WM_NCCALCSIZE where the client area lies. If none changes rects[0],
// the client area is the whole window. Controls have no frame and are not asked.
void window_system::recompute_client_area(window& w) {
  if (w.control_ != control_kind::none) {
    w.client_in_window_ = gfx::rect{0, 0, w.rect_.width(), w.rect_.height()};
    return;
  }
  nc_calc_size params;
  const gfx::rect outer = w.window_rect();
  params.rects[0] = params.rects[1] = params.rects[2] = outer;
  send_message(w.handle_, WM_NCCALCSIZE, 1, reinterpret_cast<lparam>(&params));
  // Turns the answer into window coordinates: an outer rectangle at (100, 100) and a client corner
  // at (104, 130) give (4, 30).
  const gfx::rect ci = params.rects[0].offset(-outer.left, -outer.top);
  if (ci != w.client_in_window_) {
    w.client_in_window_ = ci;
    // Children are placed relative to the client area, so they must follow when it changes. Owned
    // top-level windows are in the same list but keep their own screen position.
    for (hwnd child : w.children_) {
      if (auto c = lookup(child); c && !c->is_top_level()) place_in_parent(*c);
    }
  }
}

// A top-level window gives itself. The result is null when the climb reaches a parent that is gone
// or belongs to another process.
window* window_system::top_level_of(window& w) {
  window* at = &w;
  while (at && !at->is_top_level()) at = find_local_window(at->parent_);
  return at;
}

void window_system::note_configure(window& w, int x, int y, int width, int height) {
  if (!w.is_top_level()) return;
  if (GTK_IS_PLUG(w.widget_)) {
    // Inside another window: the host decides; only the size is ours.
    x = w.rect_.left;
    y = w.rect_.top;
  }
  const gfx::rect seen = gfx::rect::from_size(x, y, width, height);
  // The matching report only ends the wait; it too returns here, so no WM_MOVE or WM_SIZE is sent
  // from this method for it.
  if (w.geometry_pending_) {
    // Our own move: the X server's word for it comes later; older reports
    // in between are stale.
    if (seen == w.pending_rect_) w.geometry_pending_ = false;
    return;
  }
  if (seen == w.rect_) return;
  const bool moved = seen.left != w.rect_.left || seen.top != w.rect_.top;
  const bool sized = seen.width() != w.rect_.width() || seen.height() != w.rect_.height();
  // The new rectangle and client area are stored before the messages go out, so handlers that
  // query the window see the new geometry.
  w.rect_ = seen;
  if (sized) recompute_client_area(w);
  // Copied because the WM_MOVE handler may destroy the window; is_window() below then stops
  // WM_SIZE.
  const hwnd h = w.handle_;
  if (moved) {
    const gfx::point origin = w.client_to_screen(gfx::point{0, 0});
    send_message(h, WM_MOVE, 0, make_point_lparam(origin.x, origin.y));
  }
  if (sized && is_window(h)) {
    const gfx::rect client = w.client_rect();
    send_message(h, WM_SIZE, w.maximized_ ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 make_point_lparam(client.width(), client.height()));
  }
}

bool window_system::pointer_left(window& w) {
  // WM_MOUSELEAVE only when asked for with track_mouse_leave(), once.
  if (!w.tracking_leave_) return false;
  // Cleared before the dispatch so that a handler can ask for tracking again while it handles the
  // message.
  w.tracking_leave_ = false;
  return dispatch_through_loop(message{w.handle_, WM_MOUSELEAVE, 0, 0});
}

// Sends nothing itself; maximized_ selects the WM_SIZE parameter the next time note_configure()
// reports a new size.
void window_system::note_state(window& w, bool minimized, bool maximized) {
  w.minimized_ = minimized;
  w.maximized_ = maximized;
}

bool destroy_window(hwnd h) { return window_system::destroy(h); }

// Tears a window down from the top: WM_DESTROY reaches it before its children go, and WM_NCDESTROY
// after them. False when the handle is unknown here or the teardown has already begun.
bool window_system::destroy(hwnd h) {
  std::shared_ptr<window> w = lookup(h);
  if (!w || w->destroyed_) return false;
  // Set before any handler runs, so that a destroy called again from WM_DESTROY returns at once
  // instead of recursing.
  w->destroyed_ = true;
  end_modal_of(h);
  dispatch(*w, WM_DESTROY, 0, 0);
  // Each child removes itself from children_ as it goes, so the loop needs a copy.
  const std::vector<hwnd> children = w->children_;
  for (hwnd child : children) destroy(child);
  dispatch(*w, WM_NCDESTROY, 0, 0);
  // Removed after the last message, which also catches timers that handlers started during the
  // teardown.
  for (const auto& timer : w->timers_) g_source_remove(timer.second);
  w->timers_.clear();
  if (window::capture() == h) window::release_capture();
  if (auto parent = lookup(w->parent_)) {
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), h), siblings.end());
  }
  {
    std::lock_guard<std::mutex> lock(g_table_mutex);
    // The entry stays until the messages above are done, so handlers could still use the handle;
    // from here lookups fail.
    g_windows.erase(local_id_of(h));
  }
  platform::destroy_window(h);
  // Tells the host's process to remove the place it made for this window.
  if (w->foreign_parent_) post_message(w->parent_, WM_LAYER_EMBED_GONE, h, 0);
  if (w->widget_) {
    GtkWidget* widget = as_widget(w->widget_);
    // gtk_widget_destroy() emits signals while it runs, so the pointers are cleared first and no
    // callback finds a half-destroyed widget through them.
    w->widget_ = nullptr;
    w->canvas_ = nullptr;
    gtk_widget_destroy(widget);
  }
  // The record itself goes when the last dispatch to it has returned.
  return true;
}

}  // namespace platform::ui
