// The other process of the embedding test: makes a window meant to be shown
// inside another process's window, fills it with one colour, prints its id
// on a line and runs until its stdin closes.
#include <glib.h>

#include <cstdio>
#include <cstdlib>

#include "platform/gfx/canvas.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"

using namespace platform::ui;
namespace gfx = platform::gfx;

namespace {

struct painter : message_handler {
  gfx::colour face = 0;
  bool handle_message(window& w, unsigned msg, wparam wp, lparam, lresult& result) override {
    if (msg != WM_ERASEBKGND) return false;
    auto& c = *reinterpret_cast<gfx::canvas*>(wp);
    c.fill_rect(w.client_rect(), face);
    c.draw_text(L"账户管理", gfx::rect{10, 10, 200, 40}, gfx::font{L"新宋体", 16, 400}, gfx::rgb(255, 255, 255));
    result = 1;
    return true;
  }
};

gboolean on_stdin(GIOChannel*, GIOCondition, gpointer) {
  post_quit_message(0);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !initialize()) return 2;
  painter p;
  p.face = static_cast<gfx::colour>(std::strtoul(argv[1], nullptr, 16));
  window_spec spec;
  spec.embedded = true;
  spec.title = L"Velmora_Item_Browser";
  spec.bounds = gfx::rect::from_size(0, 0, 300, 200);
  spec.handler = &p;
  const hwnd h = create_window(spec);
  if (!h) return 3;
  find_local_window(h)->show(SW_SHOW);
  std::printf("%lu\n", find_local_window(h)->native_id());
  std::fflush(stdout);
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, nullptr);
  message_loop loop;
  const int code = loop.run();
  destroy_window(h);
  g_io_channel_unref(in);
  return code;
}
