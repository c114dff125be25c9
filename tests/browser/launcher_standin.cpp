// A stand-in for the launcher Kestin in the browser's process tests: a
// top-level window titled "Tarvin" (954 x 684 at 0, 0) that answers a
// browser's 11035 as the launcher does (the place record (3, 33, 948, 648),
// code 1 with an empty text, then 1524, both sent from inside the 11035
// handler) and records what browsers send it. One line on stdout per event:
//   ready <launcher handle>
//   11035 <child handle> <child pid>
//   placed <child handle>
//   copydata <code> <sender pid> <text as UTF-8>
// Commands on stdin, one per line, to the last reported child:
//   move X Y W H | navigate URL | show | hide | close | ok | quit
// End of stdin quits too.
#include <glib.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "browser/child_layout.h"
#include "platform/text.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "platform/winmsg/copy_data_text.h"
#include "platform/winmsg/window_messages.h"

using namespace platform::ui;

namespace {

hwnd g_launcher = 0;
hwnd g_child = 0;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void send_layout(std::uint64_t code, int x, int y, int w, int h, const std::wstring& text) {
  orvia::child_layout layout;
  layout.x = x;
  layout.y = y;
  layout.width = w;
  layout.height = h;
  layout.text = text;
  platform::send_copy_data(g_child, g_launcher, code, orvia::child_layout_bytes(layout));
}

struct launcher_window : message_handler {
  bool handle_message(window& w, unsigned msg, wparam wp, lparam lp, lresult& result) override {
    if (msg == 11035) {
      g_child = wp;
      say("11035 " + std::to_string(wp) + " " + std::to_string(lp));
      send_layout(1, 3, 33, 954 - 6, 684 - 36, L"");
      send_message(g_child, 1524, 0, 0);
      say("placed " + std::to_string(wp));
      result = 1;
      return true;
    }
    if (msg == WM_COPYDATA) {
      const auto* record = reinterpret_cast<const copy_data*>(lp);
      say("copydata " + std::to_string(record->dwData) + " " + std::to_string(platform::message_sender_process_id()) +
          " " + platform::wide_to_utf8(platform::text_from_copy_data(*record)));
      result = 1;
      return true;
    }
    if (msg == WM_ERASEBKGND) {
      result = 1;
      return true;
    }
    return false;
  }
};

void run_command(const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  if (verb == "quit") return post_quit_message(0);
  if (!g_child) return say("no child");
  if (verb == "move") {
    int x = 0, y = 0, w = 0, h = 0;
    in >> x >> y >> w >> h;
    send_layout(1, x, y, w, h, L"");
  } else if (verb == "navigate") {
    std::string url;
    in >> url;
    send_layout(2, 0, 0, 0, 0, platform::utf8_to_wide(url));
  } else if (verb == "show") {
    send_message(g_child, 1524, 0, 0);
  } else if (verb == "hide") {
    send_message(g_child, 1525, 0, 0);
  } else if (verb == "close") {
    send_message(g_child, WM_CLOSE, 0, 0);
  } else if (verb == "ok") {
    send_message(g_child, WM_COMMAND, IDOK, 0);
  }
  say("done " + verb);
}

gboolean on_stdin(GIOChannel* channel, GIOCondition, gpointer) {
  gchar* text = nullptr;
  gsize length = 0;
  const GIOStatus status = g_io_channel_read_line(channel, &text, &length, nullptr, nullptr);
  if (status != G_IO_STATUS_NORMAL || !text) {
    g_free(text);
    post_quit_message(0);
    return G_SOURCE_REMOVE;
  }
  std::string line(text, length);
  g_free(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  run_command(line);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  if (!initialize()) return 2;
  launcher_window handler;
  window_options options;
  options.title = L"Tarvin";
  options.bounds = platform::gfx::rect::from_size(0, 0, 954, 684);
  options.handler = &handler;
  g_launcher = create_window(options);
  if (!g_launcher) return 3;
  find_local_window(g_launcher)->show(SW_SHOW);
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, nullptr);
  say("ready " + std::to_string(g_launcher));
  message_loop loop;
  const int code = loop.run();
  destroy_window(g_launcher);
  g_io_channel_unref(in);
  return code;
}
