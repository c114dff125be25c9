#include "tests/platform/ui/gui_test.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include "tests/support/child_process.h"

namespace gui_test {

using namespace platform::ui;

void fixture::SetUp() { ASSERT_TRUE(initialize()) << "no X display: run through tools/with_xvfb.sh"; }

bool pump_until(const std::function<bool()>& done, int timeout_ms) {
  const gint64 end = g_get_monotonic_time() + static_cast<gint64>(timeout_ms) * 1000;
  bool timed_out = false;
  const guint guard = g_timeout_add(
      static_cast<guint>(timeout_ms), [](gpointer p) -> gboolean { *static_cast<bool*>(p) = true; return G_SOURCE_REMOVE; },
      &timed_out);
  // A short tick keeps the loop turning so that `done` is asked often; at
  // low priority, so that a slow `done` (a screenshot under the sanitizers)
  // can never starve GTK's layout and paint, which run below the default
  // priority.
  const guint tick = g_timeout_add_full(G_PRIORITY_LOW, 10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
                                        nullptr, nullptr);
  while (!done() && !timed_out && g_get_monotonic_time() < end) {
    g_main_context_iteration(nullptr, TRUE);
    // A slow `done` leaves much ready by the time it returns, and one
    // iteration serves one priority: everything ready is handled before
    // `done` is asked again, so the screen keeps up with the test.
    for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
  }
  g_source_remove(tick);
  if (!timed_out) g_source_remove(guard);
  return done();
}

void pump_for(int ms) {
  const gint64 end = g_get_monotonic_time() + static_cast<gint64>(ms) * 1000;
  pump_until([end] { return g_get_monotonic_time() >= end; }, ms + 1000);
}

void show_and_wait(hwnd h) {
  window* w = find_local_window(h);
  ASSERT_NE(w, nullptr);
  w->show(SW_SHOW);
  auto* widget = static_cast<GtkWidget*>(w->widget());
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(widget); }));
  gdk_display_sync(gdk_display_get_default());
  // Let the first paint and the server's exposures settle.
  pump_for(150);
}

namespace {
Display* x_display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// After a fake input event: a round trip, so the server has handled the
// event and queued what it caused for its clients (this process's events
// are then in our queue), then a short pump that goes on while anything is
// still waiting to be dispatched. A loaded machine only makes it slower.
void settle_input() {
  XSync(x_display(), False);
  pump_for(60);
  for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}
}  // namespace

void pointer_to(int x, int y) {
  XTestFakeMotionEvent(x_display(), -1, x, y, CurrentTime);
  settle_input();
}

void button(bool down) {
  XTestFakeButtonEvent(x_display(), 1, down ? True : False, CurrentTime);
  settle_input();
}

void click_at(int x, int y) {
  pointer_to(x, y);
  button(true);
  button(false);
}

void tap_key(unsigned long keysym, unsigned long modifier) {
  const KeyCode code = XKeysymToKeycode(x_display(), keysym);
  const KeyCode held = modifier ? XKeysymToKeycode(x_display(), modifier) : 0;
  if (held) XTestFakeKeyEvent(x_display(), held, True, CurrentTime);
  XTestFakeKeyEvent(x_display(), code, True, CurrentTime);
  XTestFakeKeyEvent(x_display(), code, False, CurrentTime);
  if (held) XTestFakeKeyEvent(x_display(), held, False, CurrentTime);
  settle_input();
}

void close_like_window_manager(void* widget) {
  GdkWindow* gdk = gtk_widget_get_window(static_cast<GtkWidget*>(widget));
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = GDK_WINDOW_XID(gdk);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, GDK_WINDOW_XID(gdk), False, NoEventMask, &event);
  XFlush(display);
  pump_for(60);
}

platform::gfx::image screenshot() {
  gdk_display_sync(gdk_display_get_default());
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* pixbuf =
      gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  if (!pixbuf) return {};
  platform::gfx::image picture = platform::gfx::image::from_pixbuf(pixbuf);
  g_object_unref(pixbuf);
  return picture;
}

std::string save_shot(const platform::gfx::image& picture, const std::string& name) {
  const std::string folder = test_support::binary_folder() + "/ui_shots";
  ::mkdir(folder.c_str(), 0755);
  const std::string path = folder + "/" + name + ".png";
  picture.write_png(path);
  return path;
}

bool recorder::handle_message(window& w, unsigned msg, wparam wp, lparam lp, lresult& result) {
  seen.push_back(entry{msg, wp, lp});
  return react ? react(w, msg, wp, lp, result) : false;
}

int recorder::count(unsigned msg) const {
  int n = 0;
  for (const entry& e : seen) n += e.msg == msg;
  return n;
}

std::vector<recorder::entry> recorder::all(unsigned msg) const {
  std::vector<entry> found;
  for (const entry& e : seen) {
    if (e.msg == msg) found.push_back(e);
  }
  return found;
}

std::vector<unsigned> recorder::commands() const {
  std::vector<unsigned> ids;
  for (const entry& e : seen) {
    if (e.msg == WM_COMMAND) ids.push_back(low_word(e.wp));
  }
  return ids;
}

}  // namespace gui_test
