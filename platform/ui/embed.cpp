#include "platform/ui/embed.h"

#include <cstdint>

#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include "platform/ui/window.h"
#include "platform/ui/window_system.h"

namespace platform::ui {
namespace {

// What an embed host shows where no guest is, or before its guest draws.
const gfx::colour kEmptyHostFace = gfx::rgb(0xF0, 0xF0, 0xF0);

void apply_server_background(GtkWidget* widget, gpointer data) {
  GdkWindow* native = gtk_widget_get_window(widget);
  if (!native) return;
  const auto face = static_cast<gfx::colour>(reinterpret_cast<std::uintptr_t>(data));
  const GdkRGBA rgba{gfx::red_of(face) / 255.0, gfx::green_of(face) / 255.0, gfx::blue_of(face) / 255.0, 1.0};
  // The deprecated call is the one that sets the X window's own background
  // (an opaque colour becomes its background pixel); GTK 3 keeps none.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_set_background_rgba(native, &rgba);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

gboolean keep_socket(GtkSocket* socket, gpointer host) {
  gtk_widget_queue_draw(GTK_WIDGET(socket));  // else the gone guest's pixels stay
  // However the guest went (closed, or its process killed and so never
  // told), its place shows the parent's own drawing again, not an empty
  // host.
  if (window* w = find_local_window(static_cast<hwnd>(reinterpret_cast<std::uintptr_t>(host)))) w->show(SW_HIDE);
  return TRUE;  // keep the host for a new guest
}

gboolean repaint_when_mapped(GtkWidget* widget, GdkEvent*, gpointer) {
  // The host maps an embedded window when it gets to it, possibly after
  // this process drew it unmapped: it is drawn again once it shows.
  gtk_widget_queue_draw(widget);
  return FALSE;
}

}  // namespace

void set_server_background(GtkWidget* widget, gfx::colour face) {
  gpointer data = reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(face));
  g_signal_connect_after(widget, "realize", G_CALLBACK(apply_server_background), data);
  if (gtk_widget_get_realized(widget)) apply_server_background(widget, data);
  if (GTK_IS_PLUG(widget)) g_signal_connect(widget, "map-event", G_CALLBACK(repaint_when_mapped), nullptr);
}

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
  g_signal_connect(socket, "plug-removed", G_CALLBACK(keep_socket),
                   reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(host)));
  set_server_background(socket, kEmptyHostFace);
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
