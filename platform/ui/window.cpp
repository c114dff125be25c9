#include "platform/ui/window.h"

#include <gtk/gtk.h>
#include <glib-unix.h>
#include <gtk/gtkx.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/gfx/canvas.h"
#include "platform/debug_output.h"
#include "platform/text.h"
#include "platform/ui/embed.h"
#include "platform/winmsg/window_messages.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/ui_records.h"
#include "platform/ui/window_system.h"

namespace platform::ui {
namespace {

// The windows of this process by local id. The mutex guards the map only:
// post_message() looks windows up from any thread; everything else runs on
// the GUI thread.
std::mutex g_table_mutex;
std::unordered_map<std::uint32_t, std::shared_ptr<window>> g_windows;
hwnd g_capture = 0;

constexpr const char* kHandleKey = "velmora-hwnd";

hwnd handle_from(gpointer data) { return static_cast<hwnd>(reinterpret_cast<std::uintptr_t>(data)); }
gpointer data_from(hwnd h) { return reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(h)); }

GtkWidget* as_widget(void* p) { return static_cast<GtkWidget*>(p); }

const gfx::colour kDialogFace = gfx::rgb(0xF0, 0xF0, 0xF0);
const gfx::colour kWindowFace = gfx::rgb(0xFF, 0xFF, 0xFF);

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
  if (w->control() == control_kind::none && g_capture != h) {
    hit = static_cast<int>(send_message(h, WM_NCHITTEST, 0, screen));
  }
  if (w->destroyed()) return true;
  if (hit == HTCLIENT || names.non_client == 0) {
    const gfx::rect ci = w->client_area_in_window();
    const message m{h, names.client, key_state,
                    make_point_lparam(static_cast<int>(x) - ci.left, static_cast<int>(y) - ci.top)};
    return dispatch_through_loop(m);
  }
  return dispatch_through_loop(message{h, names.non_client, static_cast<wparam>(hit), screen});
}

gboolean on_button_press(GtkWidget*, GdkEventButton* e, gpointer data) {
  if (e->type == GDK_3BUTTON_PRESS) return TRUE;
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
  if (e->detail == GDK_NOTIFY_INFERIOR) return FALSE;
  auto w = window_system::lookup(handle_from(data));
  return w && window_system::pointer_left(*w);
}

gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  if (GTK_IS_LAYOUT(widget) && !gtk_cairo_should_draw_window(cr, gtk_layout_get_bin_window(GTK_LAYOUT(widget)))) {
    return FALSE;
  }
  const hwnd h = handle_from(data);
  auto w = window_system::lookup(h);
  if (!w || w->destroyed()) return FALSE;
  {
    gfx::canvas whole(cr);
    send_message(h, WM_NCPAINT, reinterpret_cast<wparam>(&whole), 0);
  }
  if (w->destroyed()) return FALSE;
  const gfx::rect ci = w->client_area_in_window();
  gfx::canvas client(cr);
  client.translate(ci.left, ci.top);
  client.clip(gfx::rect{0, 0, ci.width(), ci.height()});
  send_message(h, WM_ERASEBKGND, reinterpret_cast<wparam>(&client), 0);
  if (!w->destroyed()) send_message(h, WM_PAINT, reinterpret_cast<wparam>(&client), 0);
  return FALSE;  // the container goes on to draw the children
}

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
  const guint upper = gdk_keyval_to_upper(e->keyval);
  if ((upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9')) return upper;
  return 0;
}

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

hwnd window_system::hwnd_of_widget(void* widget) {
  for (GtkWidget* wgt = as_widget(widget); wgt; wgt = gtk_widget_get_parent(wgt)) {
    if (gpointer d = g_object_get_data(G_OBJECT(wgt), kHandleKey)) return handle_from(d);
  }
  return 0;
}

std::shared_ptr<window> window_system::lookup(hwnd h) {
  if (owner_process_of(h) != static_cast<std::uint32_t>(::getpid())) return nullptr;
  std::lock_guard<std::mutex> lock(g_table_mutex);
  auto it = g_windows.find(local_id_of(h));
  return it == g_windows.end() ? nullptr : it->second;
}

window* find_local_window(hwnd h) { return window_system::lookup(h).get(); }
bool is_window(hwnd h) {
  if (window_system::lookup(h)) return true;
  return owner_process_of(h) != static_cast<std::uint32_t>(::getpid()) && h != 0 && platform::is_window(h);
}

lresult window_system::dispatch(window& w, unsigned msg, wparam wp, lparam lp, bool* handled) {
  if (handled) *handled = false;
  std::shared_ptr<window> keep = lookup(w.handle_);
  ++w.dispatch_depth_;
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

lresult send_message(hwnd h, unsigned msg, wparam wp, lparam lp) {
  if (auto w = window_system::lookup(h)) return window_system::dispatch(*w, msg, wp, lp);
  // A window of another process: through the window-message layer, which
  // carries WM_COPYDATA's bytes and keeps this thread answering while it
  // waits.
  if (h == 0 || owner_process_of(h) == static_cast<std::uint32_t>(::getpid())) return 0;
  return platform::send_message(h, msg, wp, lp);
}

lresult window_system::from_other_process(hwnd h, unsigned msg, wparam wp, lparam lp) {
  auto w = lookup(h);
  if (!w || w->destroyed_) return 0;
  return dispatch(*w, msg, wp, lp);
}

window::~window() = default;

void window::subclass(message_handler* h) {
  if (h && !is_subclassed_by(h)) chain_.push_back(h);
}

void window::unsubclass(message_handler* h) { chain_.erase(std::remove(chain_.begin(), chain_.end(), h), chain_.end()); }

bool window::is_subclassed_by(const message_handler* h) const {
  return std::find(chain_.begin(), chain_.end(), h) != chain_.end();
}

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
      if (is_dialog()) {
        send_message(handle_, WM_COMMAND, make_wparam(IDCANCEL, 0), 0);
      } else {
        destroy_window(handle_);
      }
      return 0;
    case WM_NCHITTEST: {
      const gfx::point p = screen_to_client(gfx::point{x_of(lp), y_of(lp)});
      if (client_rect().contains(p.x, p.y)) return HTCLIENT;
      return window_rect().contains(x_of(lp), y_of(lp)) ? HTBORDER : HTNOWHERE;
    }
    case WM_NCLBUTTONDOWN: {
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
      embedded_guests_.emplace_back(guest, host);
      return embed_guest(host, static_cast<unsigned long>(lp)) ? 1 : 0;
    }
    case WM_LAYER_EMBED_PLACE:
      for (const auto& [guest, host] : embedded_guests_) {
        if (guest != static_cast<hwnd>(wp)) continue;
        const auto field = [lp](int shift) { return static_cast<int>((static_cast<std::uint64_t>(lp) >> shift) & 0xFFFF); };
        if (window* h = find_local_window(host)) {
          h->move(static_cast<std::int16_t>(field(0)), static_cast<std::int16_t>(field(16)), field(32), field(48));
        }
      }
      return 0;
    case WM_LAYER_EMBED_GONE:
      for (auto it = embedded_guests_.begin(); it != embedded_guests_.end(); ++it) {
        if (it->first != static_cast<hwnd>(wp)) continue;
        const hwnd host = it->second;
        embedded_guests_.erase(it);
        destroy_window(host);
        break;
      }
      return 0;
    case BM_GETCHECK:
      if (control_ == control_kind::check_box && widget_) {
        checked_ = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget_));
      }
      return checked_ ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
      checked_ = wp == BST_CHECKED;
      if (control_ == control_kind::check_box && widget_) {
        // Setting the state is no click: no WM_COMMAND goes to the owner.
        g_signal_handlers_block_by_func(widget_, reinterpret_cast<gpointer>(on_clicked), data_from(handle_));
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget_), checked_);
        g_signal_handlers_unblock_by_func(widget_, reinterpret_cast<gpointer>(on_clicked), data_from(handle_));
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

hwnd create_window(const window_spec& spec) { return window_system::create(spec); }

namespace {

GtkWidget* make_control(const window_spec& spec) {
  const std::string text = wide_to_utf8(spec.title);
  switch (spec.control) {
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
    case control_kind::none:
      break;
  }
  return nullptr;
}

}  // namespace

hwnd window_system::create(const window_spec& spec) {
  if (!gdk_display_get_default()) return 0;
  std::shared_ptr<window> parent;
  bool foreign_parent = false;
  if (spec.parent) {
    parent = lookup(spec.parent);
    const bool needs_parent = spec.kind == window_kind::child || spec.kind == window_kind::child_dialog ||
                              spec.kind == window_kind::control;
    // A child of another process's window is shown there through XEmbed.
    foreign_parent = !parent && needs_parent && spec.kind != window_kind::control && is_window(spec.parent);
    if (!parent && needs_parent && !foreign_parent) return 0;
  }
  // The handle comes from the window-message layer, so that other processes
  // find the window by its title and reach it with their messages.
  const bool top = spec.kind == window_kind::top_level || spec.kind == window_kind::dialog;
  hwnd h = 0;
  try {
    h = platform::create_window(spec.title, &window_system::from_other_process, top ? 0 : spec.parent);
  } catch (const std::exception& e) {
    debug_output(std::string("ui::create_window: no window-message endpoint: ") + e.what());
    return 0;
  }
  std::shared_ptr<window> w(new window(h));
  {
    std::lock_guard<std::mutex> lock(g_table_mutex);
    g_windows.emplace(local_id_of(h), w);
  }
  w->foreign_parent_ = foreign_parent;
  w->parent_ = spec.parent;
  w->kind_ = spec.kind;
  w->control_ = spec.kind == window_kind::control ? spec.control : control_kind::none;
  w->control_id_ = spec.control_id;
  w->text_ = spec.title;
  w->rect_ = spec.bounds;
  w->client_in_window_ = gfx::rect{0, 0, spec.bounds.width(), spec.bounds.height()};
  if (spec.handler) w->chain_.push_back(spec.handler);

  GtkWidget* canvas = nullptr;
  GtkWidget* widget = nullptr;
  if (w->is_top_level() || foreign_parent) {
    widget = spec.embedded || foreign_parent ? gtk_plug_new(0) : gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gw = GTK_WINDOW(widget);
    gtk_window_set_decorated(gw, FALSE);
    gtk_window_set_title(gw, wide_to_utf8(spec.title).c_str());
    gtk_widget_set_app_paintable(widget, TRUE);
    gtk_window_set_default_size(gw, std::max(1, spec.bounds.width()), std::max(1, spec.bounds.height()));
    gtk_window_resize(gw, std::max(1, spec.bounds.width()), std::max(1, spec.bounds.height()));
    gtk_window_move(gw, spec.bounds.left, spec.bounds.top);
    if (parent && GTK_IS_WINDOW(parent->widget_)) gtk_window_set_transient_for(gw, GTK_WINDOW(parent->widget_));
    canvas = gtk_layout_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(widget), canvas);
    gtk_widget_show(canvas);
  } else if (w->control_ != control_kind::none) {
    widget = make_control(spec);
    if (widget) gtk_style_context_add_class(gtk_widget_get_style_context(widget), "velmora-control");
  } else {
    widget = gtk_layout_new(nullptr, nullptr);
    canvas = widget;
  }
  if (!widget) {
    {
      std::lock_guard<std::mutex> lock(g_table_mutex);
      g_windows.erase(local_id_of(w->handle_));
    }
    platform::destroy_window(h);
    return 0;
  }
  w->widget_ = widget;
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
      gtk_widget_show(widget);
      w->visible_ = true;
    }
  } else if (parent) {
    parent->children_.push_back(w->handle_);  // owned windows go with their owner
  }
  if (GTK_IS_WINDOW(widget)) gtk_widget_realize(widget);
  if (spec.tool_window) w->set_tool_window(true);
  if (spec.topmost) w->set_topmost(true);
  if (foreign_parent) {
    // The host's layer makes a place for the window and shows it there.
    send_message(spec.parent, WM_LAYER_EMBED, h, static_cast<lparam>(w->native_id()));
    place_in_parent(*w);
  }

  recompute_client_area(*w);
  if (w->is_dialog()) {
    send_message(h, WM_INITDIALOG, 0, spec.create_param);
  } else if (send_message(h, WM_CREATE, 0, spec.create_param) == -1) {
    destroy(h);
    return 0;
  }
  return is_window(h) ? h : 0;
}

void window_system::connect_signals(window& w) {
  GtkWidget* widget = as_widget(w.widget_);
  const gpointer data = data_from(w.handle_);
  const gint pointer_events = GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                              GDK_LEAVE_NOTIFY_MASK | GDK_ENTER_NOTIFY_MASK;
  GtkWidget* input = w.canvas_ ? as_widget(w.canvas_) : widget;
  if (GTK_IS_BUTTON(widget) || w.canvas_) {
    gtk_widget_add_events(input, pointer_events);
    g_signal_connect(input, "button-press-event", G_CALLBACK(on_button_press), data);
    g_signal_connect(input, "button-release-event", G_CALLBACK(on_button_release), data);
    g_signal_connect(input, "motion-notify-event", G_CALLBACK(on_motion), data);
    g_signal_connect(input, "leave-notify-event", G_CALLBACK(on_leave), data);
  }
  if (w.canvas_) g_signal_connect(input, "draw", G_CALLBACK(on_draw), data);
  if (GTK_IS_BUTTON(widget)) g_signal_connect(widget, "clicked", G_CALLBACK(on_clicked), data);
  if (w.control_ == control_kind::owner_draw_button) g_signal_connect(widget, "draw", G_CALLBACK(on_owner_draw), data);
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

void window_system::place_in_parent(window& w) {
  if (w.foreign_parent_) {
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
  const int x = w.rect_.left + parent->client_in_window_.left;
  const int y = w.rect_.top + parent->client_in_window_.top;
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

void window_system::recompute_client_area(window& w) {
  if (w.control_ != control_kind::none) {
    w.client_in_window_ = gfx::rect{0, 0, w.rect_.width(), w.rect_.height()};
    return;
  }
  nc_calc_size params;
  const gfx::rect outer = w.window_rect();
  params.rects[0] = params.rects[1] = params.rects[2] = outer;
  send_message(w.handle_, WM_NCCALCSIZE, 1, reinterpret_cast<lparam>(&params));
  const gfx::rect ci = params.rects[0].offset(-outer.left, -outer.top);
  if (ci != w.client_in_window_) {
    w.client_in_window_ = ci;
    for (hwnd child : w.children_) {
      if (auto c = lookup(child); c && !c->is_top_level()) place_in_parent(*c);
    }
  }
}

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
  if (w.geometry_pending_) {
    // Our own move: the X server's word for it comes later; older reports
    // in between are stale.
    if (seen == w.pending_rect_) w.geometry_pending_ = false;
    return;
  }
  if (seen == w.rect_) return;
  const bool moved = seen.left != w.rect_.left || seen.top != w.rect_.top;
  const bool sized = seen.width() != w.rect_.width() || seen.height() != w.rect_.height();
  w.rect_ = seen;
  if (sized) recompute_client_area(w);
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
  w.tracking_leave_ = false;
  return dispatch_through_loop(message{w.handle_, WM_MOUSELEAVE, 0, 0});
}

void window_system::note_state(window& w, bool minimized, bool maximized) {
  w.minimized_ = minimized;
  w.maximized_ = maximized;
}

bool destroy_window(hwnd h) { return window_system::destroy(h); }

bool window_system::destroy(hwnd h) {
  std::shared_ptr<window> w = lookup(h);
  if (!w || w->destroyed_) return false;
  w->destroyed_ = true;
  end_modal_of(h);
  dispatch(*w, WM_DESTROY, 0, 0);
  const std::vector<hwnd> children = w->children_;
  for (hwnd child : children) destroy(child);
  dispatch(*w, WM_NCDESTROY, 0, 0);
  for (const auto& timer : w->timers_) g_source_remove(timer.second);
  w->timers_.clear();
  if (g_capture == h) window::release_capture();
  if (auto parent = lookup(w->parent_)) {
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), h), siblings.end());
  }
  {
    std::lock_guard<std::mutex> lock(g_table_mutex);
    g_windows.erase(local_id_of(h));
  }
  platform::destroy_window(h);
  if (w->foreign_parent_) post_message(w->parent_, WM_LAYER_EMBED_GONE, h, 0);
  if (w->widget_) {
    GtkWidget* widget = as_widget(w->widget_);
    w->widget_ = nullptr;
    w->canvas_ = nullptr;
    gtk_widget_destroy(widget);
  }
  // The record itself goes when the last dispatch to it has returned.
  return true;
}

// --- geometry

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

gfx::point window::screen_to_client(gfx::point p) const {
  const gfx::point origin = client_to_screen(gfx::point{0, 0});
  return gfx::point{p.x - origin.x, p.y - origin.y};
}

void window::move(int x, int y, int width, int height, bool repaint) {
  set_pos(HWND_TOP, x, y, width, height, SWP_NOZORDER | (repaint ? 0u : SWP_NOREDRAW));
}

void window::set_pos(hwnd insert_after, int x, int y, int width, int height, unsigned flags) {
  if (destroyed_) return;
  if (!(flags & SWP_NOZORDER)) {
    if (insert_after == HWND_TOPMOST) set_topmost(true);
    if (insert_after == HWND_NOTOPMOST) set_topmost(false);
  }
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
      gtk_window_resize(gw, std::max(1, rect_.width()), std::max(1, rect_.height()));
      geometry_pending_ = gtk_widget_get_mapped(as_widget(widget_)) && !GTK_IS_PLUG(widget_);
      pending_rect_ = rect_;
    } else {
      window_system::place_in_parent(*this);
    }
    if (sized) window_system::recompute_client_area(*this);
    // Delivered before returning, as the designed MoveWindow does.
    if (moved && is_window(h)) {
      const gfx::point origin =
          is_top_level() ? client_to_screen(gfx::point{0, 0})
                         : gfx::point{rect_.left + client_in_window_.left, rect_.top + client_in_window_.top};
      send_message(h, WM_MOVE, 0, make_point_lparam(origin.x, origin.y));
    }
    if (sized && is_window(h)) {
      send_message(h, WM_SIZE, maximized_ ? SIZE_MAXIMIZED : SIZE_RESTORED,
                   make_point_lparam(client_in_window_.width(), client_in_window_.height()));
    }
    if (is_window(h) && !(flags & SWP_NOREDRAW)) invalidate();
  }
  if (!is_window(h)) return;
  if (flags & SWP_SHOWWINDOW) show(SW_SHOW);
  if (flags & SWP_HIDEWINDOW) show(SW_HIDE);
}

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
      if (is_top_level() && !GTK_IS_PLUG(widget) && !visible_) {
        gtk_window_move(GTK_WINDOW(widget), rect_.left, rect_.top);
      }
      gtk_widget_show(widget);
      visible_ = true;
      break;
  }
  if (was_visible != visible_) send_message(handle_, WM_SHOWWINDOW, visible_ ? 1 : 0, 0);
}

bool window::visible() const { return visible_ && !destroyed_; }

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
    gtk_entry_set_text(GTK_ENTRY(widget), utf8.c_str());
  }
  if (control_ == control_kind::none) invalidate();
}

std::wstring window::text() const { return text_; }

void window::invalidate(const gfx::rect* area, bool now) {
  if (!widget_) return;
  GtkWidget* target = as_widget(canvas_ ? canvas_ : widget_);
  if (area) {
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
  cairo_region_t* r = shape->to_cairo();
  gtk_widget_shape_combine_region(target, r);
  gtk_widget_input_shape_combine_region(target, r);
  cairo_region_destroy(r);
  has_region_ = true;
}

void window::set_opacity(unsigned alpha) {
  opacity_ = std::min(alpha, 255u);
  if (widget_) gtk_widget_set_opacity(as_widget(widget_), opacity_ / 255.0);
}

void window::set_cursor(cursor_shape shape) {
  GtkWidget* target = as_widget(canvas_ ? canvas_ : widget_);
  if (!target) return;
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
  if (cursor) g_object_unref(cursor);
}

void window::track_mouse_leave() { tracking_leave_ = true; }

void window::set_capture() {
  GtkWidget* target = as_widget(canvas_ ? canvas_ : widget_);
  if (!target || !gtk_widget_get_realized(target)) return;
  GdkWindow* gdk = GTK_IS_LAYOUT(target) ? gtk_layout_get_bin_window(GTK_LAYOUT(target)) : gtk_widget_get_window(target);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
  gdk_seat_grab(seat, gdk, GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, nullptr, nullptr, nullptr);
  g_capture = handle_;
}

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

void window::set_foreground() {
  window* top = window_system::top_level_of(*this);
  if (!top || !top->widget_ || !GTK_IS_WINDOW(top->widget_)) return;
  gtk_window_present(GTK_WINDOW(top->widget_));
  if (GdkWindow* gdk = gtk_widget_get_window(as_widget(top->widget_))) {
    if (gdk_window_is_viewable(gdk)) gdk_window_focus(gdk, GDK_CURRENT_TIME);
  }
}

void window::enable(bool on) {
  if (widget_) gtk_widget_set_sensitive(as_widget(widget_), on);
}

bool window::enabled() const { return widget_ && gtk_widget_get_sensitive(as_widget(widget_)); }

namespace {

struct timer_context {
  hwnd window;
  unsigned id;
};

gboolean on_timer(gpointer data) {
  const timer_context ctx = *static_cast<timer_context*>(data);
  if (!is_window(ctx.window)) return G_SOURCE_REMOVE;
  dispatch_through_loop(message{ctx.window, WM_TIMER, ctx.id, 0});
  return G_SOURCE_CONTINUE;
}

}  // namespace

void window::set_timer(unsigned id, unsigned period_ms) {
  kill_timer(id);
  auto* ctx = new timer_context{handle_, id};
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

void window::set_topmost(bool on) {
  if (widget_ && GTK_IS_WINDOW(widget_)) gtk_window_set_keep_above(GTK_WINDOW(widget_), on);
}

void window::set_tool_window(bool on) {
  if (!widget_ || !GTK_IS_WINDOW(widget_)) return;
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(widget_), on);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(widget_), on);
}

hwnd window::child_by_id(int id) const {
  for (hwnd child : children_) {
    if (auto c = window_system::lookup(child); c && !c->is_top_level() && c->control_id_ == id) return child;
  }
  return 0;
}

unsigned long window::native_id() const {
  if (!widget_) return 0;
  GtkWidget* widget = as_widget(widget_);
  if (GTK_IS_PLUG(widget)) return gtk_plug_get_id(GTK_PLUG(widget));
  if (GTK_IS_SOCKET(widget)) return gtk_socket_get_id(GTK_SOCKET(widget));
  GdkWindow* gdk = gtk_widget_get_window(widget);
  return gdk && GDK_IS_X11_WINDOW(gdk) ? GDK_WINDOW_XID(gdk) : 0;
}

// --- the process and the screen

namespace {
gboolean on_layer_messages(gint, GIOCondition, gpointer) {
  int code = 0;
  if (platform::dispatch_ready_messages(&code)) post_quit_message(code);
  return G_SOURCE_CONTINUE;
}
}  // namespace

bool initialize() {
  static bool ready = false;
  if (ready) return true;
  gdk_set_allowed_backends("x11");
  ready = gtk_init_check(nullptr, nullptr);
  if (!ready) return false;
  // Controls take exactly the rectangle the program gives them, as the
  // designed dialogs place them to the pixel; the theme's minimum sizes and
  // paddings would make them larger.
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css,
                                  ".velmora-control { min-height: 0; min-width: 0; padding: 0; margin: 0; }"
                                  ".velmora-control * { min-height: 0; min-width: 0; padding: 0; margin: 0; }",
                                  -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  // Messages from other processes arrive on the window-message layer's
  // descriptor, which the GLib loop watches like X input and timers, so
  // they also run inside modal loops and message boxes.
  try {
    g_unix_fd_add(platform::message_fd(), G_IO_IN, on_layer_messages, nullptr);
  } catch (const std::exception& e) {
    debug_output(std::string("ui::initialize: no window-message endpoint: ") + e.what());
  }
  return true;
}

namespace {
GdkMonitor* primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  return monitor ? monitor : gdk_display_get_monitor(display, 0);
}
}  // namespace

gfx::size screen_size() {
  GdkMonitor* monitor = primary_monitor();
  if (!monitor) return {};
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  return gfx::size{area.width, area.height};
}

gfx::rect work_area() {
  GdkMonitor* monitor = primary_monitor();
  if (!monitor) return {};
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  return gfx::rect::from_size(area.x, area.y, area.width, area.height);
}

gfx::point cursor_pos() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  int x = 0, y = 0;
  gdk_device_get_position(gdk_seat_get_pointer(gdk_display_get_default_seat(display)), nullptr, &x, &y);
  return gfx::point{x, y};
}

hwnd find_window(const std::wstring& title) { return platform::find_window(title); }

hwnd focus_window() {
  GList* tops = gtk_window_list_toplevels();
  hwnd found = 0;
  for (GList* at = tops; at && !found; at = at->next) {
    GtkWindow* top = GTK_WINDOW(at->data);
    if (!gtk_window_has_toplevel_focus(top) && !gtk_window_is_active(top)) continue;
    if (GtkWidget* focus = gtk_window_get_focus(top)) found = window_system::hwnd_of_widget(focus);
    if (!found) found = window_system::hwnd_of_widget(top);
  }
  g_list_free(tops);
  return found;
}

hwnd active_window() {
  GList* tops = gtk_window_list_toplevels();
  hwnd found = 0;
  for (GList* at = tops; at && !found; at = at->next) {
    GtkWindow* top = GTK_WINDOW(at->data);
    if (gtk_window_is_active(top)) found = window_system::hwnd_of_widget(top);
  }
  g_list_free(tops);
  return found;
}

}  // namespace platform::ui
