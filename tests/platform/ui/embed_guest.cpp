// The other process of the embedding tests, in two forms:
//   ui_embed_guest COLOUR        a window to be embedded by its id, printed on
//                                a line;
//   ui_embed_guest COLOUR TITLE  the browser's way: a child dialog of the
//                                window titled TITLE (another process), which
//                                it reports with message 11035 (wParam its
//                                handle, lParam its process id); it then
//                                takes its place from WM_COPYDATA code 1 (x,
//                                y, width, height as four little-endian
//                                int32) and shows on 1524.
// Both fill the window with COLOUR (hex, 0x00BBGGRR) and run until stdin
// closes.
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/gfx/canvas.h"
#include "platform/text.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"

using namespace platform::ui;
namespace gfx = platform::gfx;

namespace {

struct painter : message_handler {
  gfx::colour face = 0;
  bool handle_message(window& w, unsigned msg, wparam wp, lparam lp, lresult& result) override {
    if (msg == WM_COPYDATA) {
      const auto* record = reinterpret_cast<const copy_data*>(lp);
      std::int32_t place[4] = {};
      if (record->dwData == 1 && record->cbData >= sizeof place) {
        std::memcpy(place, record->lpData, sizeof place);  // little-endian here as on the wire
        w.move(place[0], place[1], place[2], place[3]);
      }
      result = 1;
      return true;
    }
    if (msg == WM_USER + 500) {
      w.show(SW_SHOW);
      result = 1;
      return true;
    }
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
  if ((argc != 2 && argc != 3) || !initialize()) return 2;
  painter p;
  p.face = static_cast<gfx::colour>(std::strtoul(argv[1], nullptr, 16));
  window_options options;
  options.title = L"Velmora_Item_Browser";
  options.bounds = gfx::rect::from_size(0, 0, 300, 200);
  options.handler = &p;
  hwnd h = 0;
  if (argc == 2) {
    options.embedded = true;
    h = create_window(options);
    if (!h) return 3;
    find_local_window(h)->show(SW_SHOW);
    std::printf("%lu\n", find_local_window(h)->native_id());
  } else {
    const hwnd host = find_window(platform::utf8_to_wide(argv[2]));
    if (!host) return 4;
    options.kind = window_kind::child_dialog;
    options.parent = host;
    options.bounds = gfx::rect{};
    h = create_window(options);
    if (!h) return 3;
    send_message(host, 11035, h, static_cast<lparam>(::getpid()));
    std::printf("%llu\n", static_cast<unsigned long long>(h));
  }
  std::fflush(stdout);
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, nullptr);
  message_loop loop;
  const int code = loop.run();
  destroy_window(h);
  g_io_channel_unref(in);
  return code;
}
