// A stand-in for the browser child of the launcher's tests, installed as
// "Tarvin" beside a copy of the launcher. Toward the launcher it behaves as
// the browser does: it takes the account JSON from its command line, finds
// the window titled "Tarvin", becomes a child dialog of it, reports itself
// with 11035 (its window, its process id), takes its place from WM_COPYDATA
// code 1 (the child_layout record), shows on 1524, hides on 1525, and ends
// with exit code 2 on WM_CLOSE. It ends with 0 when the launcher's window
// goes. What it sees goes, one line each, to $KESTIN_STANDIN_LOG/<pid>.log:
//   account <json> | reported <hwnd> | place <x> <y> <w> <h> | show | hide |
//   close | asked <text>
// For the tests: WM_COPYDATA code 77 makes it ask the launcher for a new tab
// with that text after "OPEN_NEW_ITEM@"; a user name "hang" makes it hang
// for 30 s on WM_CLOSE, as a browser that stopped answering; a user name
// "ask-on-close" asks for a new tab (its own account) on WM_CLOSE; a user
// name "ask-on-hide" asks, on its first 1525, for a tab of its account with
// the user name "asked"; a user name starting with "fail" ends at once with
// exit code 1 and, as the browser does on a failed start, the line
// "Tarvin: start-up failed: farm.db of <user name> is damaged" on stderr; a
// user name "chatty" writes chatty_lines lines of chatty_line_bytes bytes to
// stderr once it has reported (from a thread of its own, so its window keeps
// answering) and then notes "said"; WM_COPYDATA code 78 makes it end at once
// with the exit code its text gives.
#include <glib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "bus/json/json_parse.h"
#include "platform/gfx/canvas.h"
#include "platform/text.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "platform/winmsg/copy_data_text.h"
#include "platform/winmsg/window_messages.h"
#include "tests/launcher/standin_faces.h"

using namespace platform::ui;
namespace gfx = platform::gfx;

namespace {

FILE* g_child_log = nullptr;
hwnd g_launcher = 0;

void note(const std::string& line) {
  if (!g_child_log) return;
  std::fprintf(g_child_log, "%s\n", line.c_str());
  std::fflush(g_child_log);
}

std::int32_t read_int32(const unsigned char* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

struct standin : message_handler {
  gfx::colour face = 0;
  bool hang = false;
  bool ask_on_close = false;
  bool ask_on_hide = false;
  std::string account;
  bool handle_message(window& w, unsigned msg, wparam wp, lparam lp, lresult& result) override {
    result = 1;
    switch (msg) {
      case WM_COPYDATA: {
        const auto* record = reinterpret_cast<const copy_data*>(lp);
        if (record->dwData == 1 && record->cbData == 4116) {
          const auto* p = static_cast<const unsigned char*>(record->lpData);
          const int x = read_int32(p), y = read_int32(p + 4), width = read_int32(p + 8), height = read_int32(p + 12);
          note("place " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " +
               std::to_string(height));
          w.move(x, y, width, height);
        } else if (record->dwData == launcher_test::standin_exit_with) {
          const int code = std::atoi(platform::wide_to_utf8(platform::text_from_copy_data(*record)).c_str());
          note("exit " + std::to_string(code));
          ::_exit(code);
        } else if (record->dwData == launcher_test::standin_ask_new_tab) {
          const std::wstring text = L"OPEN_NEW_ITEM@" + platform::text_from_copy_data(*record);
          note("asked " + platform::wide_to_utf8(text));
          platform::send_copy_data(g_launcher, w.handle(), 0, platform::copy_data_utf16_text(text));
        }
        return true;
      }
      case 1524:
        note("show");
        w.show(SW_SHOW);
        return true;
      case 1525:
        note("hide");
        w.show(SW_HIDE);
        if (ask_on_hide) {
          ask_on_hide = false;
          std::string asked = account;
          asked.replace(asked.find("ask-on-hide"), 11, "asked");
          const std::wstring text = L"OPEN_NEW_ITEM@" + platform::utf8_to_wide(asked);
          note("asked " + platform::wide_to_utf8(text));
          platform::send_copy_data(g_launcher, w.handle(), 0, platform::copy_data_utf16_text(text));
        }
        return true;
      case WM_COMMAND:
        if (low_word(wp) != IDOK && low_word(wp) != IDCANCEL) return false;
        note("close");
        if (hang) ::sleep(30);
        if (ask_on_close) {
          const std::wstring text = L"OPEN_NEW_ITEM@" + platform::utf8_to_wide(account);
          note("asked " + platform::wide_to_utf8(text));
          platform::send_copy_data(g_launcher, w.handle(), 0, platform::copy_data_utf16_text(text));
        }
        post_quit_message(static_cast<int>(low_word(wp)));
        result = 0;
        return true;
      case WM_ERASEBKGND:
        reinterpret_cast<gfx::canvas*>(wp)->fill_rect(w.client_rect(), face);
        return true;
      default:
        return false;
    }
  }
};

gboolean watch_launcher(gpointer) {
  if (!find_window(L"Tarvin")) std::exit(0);
  return G_SOURCE_CONTINUE;
}

std::string member(const std::string& json, const char* key) {
  const json::value root = json::json_parse(json);
  if (!root) return "";
  try {
    const auto& object = boost::any_cast<const json::object&>(*root);
    const auto found = object.find(key);
    if (found == object.end()) return "";
    return boost::any_cast<const std::string&>(*found->second);
  } catch (const std::exception&) {
    return "";
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string account;
  for (int i = 1; i < argc; ++i) account += (i > 1 ? " " : "") + std::string(argv[i]);
  if (const char* folder = std::getenv("KESTIN_STANDIN_LOG")) {
    g_child_log = std::fopen((std::string(folder) + "/" + std::to_string(::getpid()) + ".log").c_str(), "a");
  }
  note("account " + account);
  const std::string username = member(account, "username");
  if (username.rfind("fail", 0) == 0) {
    std::fprintf(stderr, "Tarvin: start-up failed: farm.db of %s is damaged\n", username.c_str());
    return 1;
  }
  if (!initialize()) return 3;
  g_launcher = find_window(L"Tarvin");
  if (!g_launcher) return 4;
  standin s;
  s.face = launcher_test::standin_face(username);
  s.hang = username == "hang";
  s.ask_on_close = username == "ask-on-close";
  s.ask_on_hide = username == "ask-on-hide";
  s.account = account;
  window_options options;
  options.kind = window_kind::child_dialog;
  options.parent = g_launcher;
  options.title = L"Velmora_Item_Browser";
  options.handler = &s;
  const hwnd h = create_window(options);
  if (!h) return 5;
  note("reported " + std::to_string(h));
  send_message(g_launcher, 11035, h, static_cast<lparam>(::getpid()));
  if (username == "chatty") {
    std::thread([] {
      const std::string line = std::string(launcher_test::chatty_line_bytes - 1, 'x') + "\n";
      for (int i = 0; i < launcher_test::chatty_lines; ++i) {
        std::size_t done = 0;
        while (done < line.size()) {
          const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
          if (n <= 0) break;
          done += static_cast<std::size_t>(n);
        }
      }
      note("said");
    }).detach();
  }
  g_timeout_add(500, watch_launcher, nullptr);
  message_loop loop;
  const int code = loop.run();
  destroy_window(h);
  return code;
}
