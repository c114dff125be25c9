// What the browser's process and scenario tests share: the published
// settings of a data home, the launcher stand-in, waiting for the browser's
// report and end, and reading what the screen shows.
#pragma once

#include <X11/keysym.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "tests/browser/browser_test_env.h"
#include "tests/browser/tarvin_process.h"
#include "tests/platform/ui/gui_test.h"

namespace browser_test {

// The fake login page and its colour.
inline const platform::gfx::colour kLoginFace = platform::gfx::rgb(0x1E, 0x7D, 0x4A);

inline test_support::http_reply login_page() {
  test_support::http_reply r = test_support::http_reply::text(200,
                                  "<!doctype html><html><head><meta charset='utf-8'><title>login</title></head>"
                                  "<body style='margin:0;background:#1E7D4A;color:#fff'><h1>QQ农场 登录</h1>"
                                  "</body></html>");
  r.headers.push_back({"Content-Type", "text/html; charset=utf-8"});
  r.headers.push_back({"Set-Cookie", "uin=o10001; Max-Age=3600; Path=/"});
  return r;
}

inline std::string account_json(const std::string& game, const std::string& username, const std::string& password = "") {
  return "{\"isp\":\"Tencent\",\"game\":\"" + game + "\",\"service\":\"qzone\",\"username\":\"" + username +
         "\",\"nickname\":\"YWJj\",\"password\":\"" + password + "\"}";
}

inline bool tcp_port_listens(unsigned port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
  ::close(fd);
  return ok;
}

inline std::string integrity_of(const std::string& path) {
  sqlite3* db = nullptr;
  std::string answer;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) += values[0] ? values[0] : "";
          return 0;
        },
        &answer, nullptr);
  }
  sqlite3_close(db);
  return answer;
}

// `shows` holds on the screen and still holds half a second later (a moved
// embedded window repaints in steps).
inline bool screen_settles(const std::function<bool()>& shows, int timeout_ms) {
  int in_a_row = 0;
  for (int waited = 0; waited < timeout_ms && in_a_row < 3; waited += 100) {
    gui_test::pump_for(100);
    in_a_row = shows() ? in_a_row + 1 : 0;
  }
  return in_a_row == 3;
}

// Waits for the browser's end, pressing Enter over the screen's middle (a
// message box without owner) every half second.
inline bool wait_exit_answering_boxes(process& browser, int* code) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    gui_test::pump_for(500);
    gui_test::pointer_to(640, 512);
    gui_test::tap_key(XK_Return);
    if (browser.wait_exit(200, code)) return true;
  }
  return false;
}

class tarvin_fixture : public gui_test::fixture {
 protected:
  void SetUp() override {
    gui_test::fixture::SetUp();
    home_ = std::getenv("HOME");
    appdata_ = home_ + "/kestin_data";
    browser_test::clear_published();
    browser_test::publish_conf(browser_test::wide(appdata_), browser_test::wide(test_support::binary_folder()));
    browser_test::publish_user(1000);
  }

  std::string account_folder(const std::string& qq) const {
    return appdata_ + "/data/1000/kestin/qqfarm/Tencent_" + qq + "_qzone";
  }

  // The stand-in, up and showing its window.
  std::unique_ptr<process> start_launcher() {
    auto launcher = std::make_unique<process>(browser_test::standin_program(), std::vector<std::string>{}, true);
    EXPECT_NE(launcher->read_until("ready", 10000), "");
    gui_test::pump_for(300);
    return launcher;
  }

  // Waits for the launcher's record of the browser's report; its pid.
  long reported_pid(process& launcher) {
    const std::string line = launcher.read_until("11035", 30000);
    EXPECT_NE(line, "");
    std::istringstream in(line);
    std::string verb;
    unsigned long long handle = 0;
    long pid = 0;
    in >> verb >> handle >> pid;
    EXPECT_NE(launcher.read_until("placed", 10000), "");
    return pid;
  }

  std::string home_;
  std::string appdata_;
};

}  // namespace browser_test
