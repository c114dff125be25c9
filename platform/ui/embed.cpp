#include "platform/ui/embed.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include "platform/ui/window.h"

namespace platform::ui {
namespace {

gboolean keep_socket(GtkSocket* socket, gpointer) {
  gtk_widget_queue_draw(GTK_WIDGET(socket));  // else the gone guest's pixels stay
  return TRUE;                                // keep the host for a new guest
}

}  // namespace

hwnd create_embed_host(hwnd parent, const gfx::rect& bounds, int control_id) {
  window_options options;
  options.kind = window_kind::child;
  options.parent = parent;
  options.bounds = bounds;
  options.control_id = control_id;
  const hwnd host = create_window(options);
  window* w = find_local_window(host);
  if (!w) return 0;
  // The child's canvas holds one socket that fills it.
  GtkWidget* socket = gtk_socket_new();
  g_signal_connect(socket, "plug-removed", G_CALLBACK(keep_socket), nullptr);
  gtk_widget_set_size_request(socket, bounds.width(), bounds.height());
  gtk_layout_put(GTK_LAYOUT(w->canvas_widget()), socket, 0, 0);
  gtk_widget_show(socket);
  g_object_set_data(G_OBJECT(w->canvas_widget()), "velmora-socket", socket);
  w->show(SW_SHOW);
  return host;
}

namespace {
GtkSocket* socket_of(hwnd host) {
  window* w = find_local_window(host);
  if (!w || !w->canvas_widget()) return nullptr;
  auto* socket = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(w->canvas_widget()), "velmora-socket"));
  return socket ? GTK_SOCKET(socket) : nullptr;
}
}  // namespace

bool embed_guest(hwnd host, unsigned long guest_id) {
  GtkSocket* socket = socket_of(host);
  if (!socket) return false;
  gtk_widget_realize(GTK_WIDGET(socket));
  if (!gtk_widget_get_realized(GTK_WIDGET(socket))) return false;
  gtk_socket_add_id(socket, static_cast<Window>(guest_id));
  return true;
}

bool has_guest(hwnd host) {
  GtkSocket* socket = socket_of(host);
  return socket && gtk_socket_get_plug_window(socket) != nullptr;
}

}  // namespace platform::ui
