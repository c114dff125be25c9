// The process's link to the X display and the screen its windows live on.
#include <gtk/gtk.h>
#include <glib-unix.h>

#include <atomic>
#include <thread>

#include "platform/debug_output.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"
#include "platform/winmsg/window_messages.h"

namespace platform::ui {

namespace {
gboolean on_layer_messages(gint, GIOCondition, gpointer) {
  int code = 0;
  if (platform::dispatch_ready_messages(&code)) post_quit_message(code);
  return G_SOURCE_CONTINUE;
}
}  // namespace

namespace {
std::atomic<bool> g_ready{false};
std::thread::id g_gui_thread;  // written once, before g_ready is set
}  // namespace

bool on_gui_thread() { return g_ready.load() && std::this_thread::get_id() == g_gui_thread; }

bool initialize() {
  if (g_ready.load()) return true;
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return false;
  g_gui_thread = std::this_thread::get_id();
  g_ready.store(true);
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

short get_key_state(unsigned vk) {
  GdkModifierType state = GdkModifierType(0);
  if (!gtk_get_current_event_state(&state)) return 0;
  unsigned mask = 0;
  switch (vk) {
    case VK_SHIFT: mask = GDK_SHIFT_MASK; break;
    case VK_CONTROL: mask = GDK_CONTROL_MASK; break;
    case VK_MENU: mask = GDK_MOD1_MASK; break;
    default: return 0;
  }
  return (state & mask) ? static_cast<short>(0x8000) : 0;
}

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
