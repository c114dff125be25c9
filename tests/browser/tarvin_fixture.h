// What the browser's process and scenario tests share: the published
// settings of a data home, the launcher stand-in, waiting for the browser's
// report and end, reading what the screen shows, the accounts file, and
// pages of an install home of the test's with the fake game.
#pragma once

#include <X11/keysym.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>

#include <boost/make_shared.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "browser/account_info.h"
#include "bus/encypt_win.h"
#include "tests/browser/browser_test_env.h"
#include "tests/browser/fake_game.h"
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

// What `sql` answers in the SQLite file at `path`, read as another process
// reads it: the first column of every row, one after the other; "" when
// the file cannot be opened.
inline std::string store_answer(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string answer;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) += values[0] ? values[0] : "";
          return 0;
        },
        &answer, nullptr);
  }
  sqlite3_close(db);
  return answer;
}

inline std::string integrity_of(const std::string& path) { return store_answer(path, "PRAGMA integrity_check"); }

// The count a "SELECT count(*) ..." answers; 0 when it answers nothing.
inline int store_count(const std::string& path, const std::string& sql) {
  return std::atoi(store_answer(path, sql).c_str());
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
  // A hang bound: a sanitized browser on a loaded machine may take many
  // seconds to start and show its box.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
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
  std::string accounts_file() const { return appdata_ + "/conf/1000/kestin/qqfarm_accounts.json"; }

  // Stores the account `qq` with the password `pwd` as the account manager
  // does (enciphered).
  void store_account(const std::wstring& qq, const std::wstring& pwd) {
    std::filesystem::create_directories(std::filesystem::path(accounts_file()).parent_path());
    orvia::account_list list(browser_test::wide(accounts_file()));
    auto entry = boost::make_shared<orvia::account_info>();
    entry->qq = qq;
    entry->name = L"YWJj";
    entry->pwd = orvia::encypt_win().encode(pwd);
    ASSERT_TRUE(list.upsert(entry));
  }
  std::string stored_password(const std::wstring& qq) {
    orvia::account_list list(browser_test::wide(accounts_file()));
    return browser_test::narrow(orvia::encypt_win().decode(list.find(qq)->pwd));
  }

  // The stand-in, up and showing its window.
  std::unique_ptr<process> start_launcher() {
    auto launcher = std::make_unique<process>(browser_test::standin_program(), std::vector<std::string>{}, true);
    EXPECT_NE(launcher->read_until("ready", 60000), "");
    gui_test::pump_for(300);
    return launcher;
  }

  // Waits for the launcher's record of the browser's report; its pid.
  long reported_pid(process& launcher) {
    const std::string line = launcher.read_until("11035", 120000);
    EXPECT_NE(line, "");
    std::istringstream in(line);
    std::string verb;
    unsigned long long handle = 0;
    long pid = 0;
    in >> verb >> handle >> pid;
    EXPECT_NE(launcher.read_until("placed", 60000), "");
    return pid;
  }

  std::string home_;
  std::string appdata_;
};

// The same with an install home of its own, whose pages a test writes, and
// the fake game.
class page_fixture : public tarvin_fixture {
 protected:
  void SetUp() override {
    tarvin_fixture::SetUp();
    install_ = home_ + "/install";
    browser_test::publish_conf(browser_test::wide(appdata_), browser_test::wide(install_));
  }
  std::string views_main() const { return install_ + "/resources/views/main/"; }

  // Waits until `count` reports arrived.
  std::vector<page_report> reports_after(size_t count) {
    gui_test::pump_until([&] { return game_.reports().size() >= count; }, 30000);
    gui_test::pump_for(300);
    return game_.reports();
  }

  std::string install_;
  fake_game game_;
};

// The wrapper script of the fake game: runs `steps` (script functions) one
// after the other, each after the previous command's js_callback (or by
// calling next()), reporting every js_callback; it first reports
// ("wrapper", "loaded", "a" when the script element the browser added is
// there).
inline std::string wrapper_script(const std::string& report_url, const std::string& steps) {
  return "(function () {\n" + report_script(report_url) + "var steps = [" + steps +
         "];\n"
         "function next() { var s = steps.shift(); if (s) setTimeout(s, 0); }\n"
         "window.js_callback = function (cmd, status, data) { report(cmd, status, data); next(); };\n"
         "report('wrapper', 'loaded', document.getElementById('a') ? 'a' : '');\n"
         "next();\n"
         "})();\n";
}

// The same for a farm window: the fake game's login page is the start page,
// and its web host serves the wrapper script.
class farm_fixture : public page_fixture {
 protected:
  void SetUp() override {
    page_fixture::SetUp();
    game_.login.route("/cgi-bin/login", login_page());
    ::setenv("VELMORA_SETTING_LOGIN_PAGE_URL", game_.login.url("/cgi-bin/login").c_str(), 1);
    ::setenv("VELMORA_SETTING_WRAPPER_SCRIPT_URL", game_.web.url("/wrapper.js").c_str(), 1);
  }
  void serve_wrapper(const std::string& steps) {
    game_.web.route("/wrapper.js", script_reply(wrapper_script(game_.report_url(), steps)));
  }
};

}  // namespace browser_test
