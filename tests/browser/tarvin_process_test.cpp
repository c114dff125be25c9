// The farm browser program Tarvin as a real process under the private X
// server, with the launcher stand-in and a fake login host on 127.0.0.2.
#include <X11/keysym.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/browser/browser_test_env.h"
#include "tests/browser/tarvin_process.h"
#include "tests/platform/ui/gui_test.h"

using browser_test::process;
using test_support::http_reply;
using test_support::http_test_server;

namespace {

const platform::gfx::colour kLoginFace = platform::gfx::rgb(0x1E, 0x7D, 0x4A);

http_reply login_page() {
  http_reply r = http_reply::text(200,
                                  "<!doctype html><html><head><meta charset='utf-8'><title>login</title></head>"
                                  "<body style='margin:0;background:#1E7D4A;color:#fff'><h1>QQ农场 登录</h1>"
                                  "</body></html>");
  r.headers.push_back({"Content-Type", "text/html; charset=utf-8"});
  return r;
}

std::string account_json(const std::string& game, const std::string& username, const std::string& password = "") {
  return "{\"isp\":\"Tencent\",\"game\":\"" + game + "\",\"service\":\"qzone\",\"username\":\"" + username +
         "\",\"nickname\":\"YWJj\",\"password\":\"" + password + "\"}";
}

bool tcp_port_listens(unsigned port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
  ::close(fd);
  return ok;
}

std::string integrity_of(const std::string& path) {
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
bool screen_settles(const std::function<bool()>& shows, int timeout_ms) {
  int in_a_row = 0;
  for (int waited = 0; waited < timeout_ms && in_a_row < 3; waited += 100) {
    gui_test::pump_for(100);
    in_a_row = shows() ? in_a_row + 1 : 0;
  }
  return in_a_row == 3;
}

// Waits for the browser's end, pressing Enter over the screen's middle (a
// message box without owner) every half second.
bool wait_exit_answering_boxes(process& browser, int* code) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    gui_test::pump_for(500);
    gui_test::pointer_to(640, 512);
    gui_test::tap_key(XK_Return);
    if (browser.wait_exit(200, code)) return true;
  }
  return false;
}

class tarvin_process_test : public gui_test::fixture {
 protected:
  void SetUp() override {
    gui_test::fixture::SetUp();
    home_ = std::getenv("HOME");
    appdata_ = home_ + "/kestin_data";
    browser_test::clear_published();
    browser_test::publish_conf(browser_test::wide(appdata_), browser_test::wide(test_support::binary_folder()));
    browser_test::publish_user(1000);
    login_.route("/cgi-bin/login", login_page());
    ::setenv("VELMORA_SETTING_LOGIN_PAGE_URL", login_.url("/cgi-bin/login").c_str(), 1);
    ::setenv("VELMORA_SETTING_WRAPPER_SCRIPT_URL", login_.url("/wrapper.js").c_str(), 1);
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
  http_test_server login_{"127.0.0.2"};
};

TEST_F(tarvin_process_test, window_reports_once_is_placed_by_the_launcher_and_closes_with_code_2) {
  auto launcher = start_launcher();
  process tarvin(browser_test::tarvin_program(), {account_json("qqfarm", "10001")}, false);
  EXPECT_EQ(reported_pid(*launcher), tarvin.pid());

  // The login page shows in the launcher's tab area (3, 33) - (951, 681).
  platform::gfx::image shot;
  const bool shown = screen_settles(
      [&] {
        shot = gui_test::screenshot();
        return shot.pixel(3 + 5, 33 + 100) == kLoginFace && shot.pixel(950, 680) == kLoginFace;
      },
      30000);
  gui_test::save_shot(shot, "tarvin_farm_window_login_page");
  ASSERT_TRUE(shown);
  EXPECT_NE(shot.pixel(1, 1), kLoginFace);
  EXPECT_NE(shot.pixel(952, 682), kLoginFace);
  EXPECT_GE(login_.hits("/cgi-bin/login"), 1u);
  // It came through the browser's own proxy, which names it in its log.
  const std::string proxy_log = appdata_ + "/logs/seer_main.log";
  EXPECT_TRUE(gui_test::pump_until(
      [&] {
        return test_support::read_file(proxy_log).find("GET  : " + login_.url("/cgi-bin/login")) != std::string::npos;
      },
      10000))
      << test_support::read_file(proxy_log);

  // The proxy listens on the port equal to the process id.
  if (tarvin.pid() <= 65535) {
    EXPECT_TRUE(tcp_port_listens(static_cast<unsigned>(tarvin.pid())));
  }

  // A new place record moves the window and its page.
  launcher->write_line("move 100 200 300 200");
  ASSERT_NE(launcher->read_until("done move", 10000), "");
  const bool moved = screen_settles(
      [&] {
        shot = gui_test::screenshot();
        return shot.pixel(100 + 5, 200 + 100) == kLoginFace && shot.pixel(700, 600) != kLoginFace;
      },
      10000);
  gui_test::save_shot(shot, "tarvin_farm_window_moved");
  ASSERT_TRUE(moved);

  launcher->write_line("close");
  int code = -1;
  ASSERT_TRUE(tarvin.wait_exit(15000, &code));
  EXPECT_EQ(code, 2);
  launcher->drain(300);
  EXPECT_EQ(launcher->count_seen("11035"), 1);
}

TEST_F(tarvin_process_test, idok_ends_the_browser_with_code_1) {
  auto launcher = start_launcher();
  process tarvin(browser_test::tarvin_program(), {account_json("qqfarm", "10002")}, false);
  EXPECT_EQ(reported_pid(*launcher), tarvin.pid());
  launcher->write_line("ok");
  int code = -1;
  ASSERT_TRUE(tarvin.wait_exit(15000, &code));
  EXPECT_EQ(code, 1);
}

TEST_F(tarvin_process_test, without_launcher_a_box_shows_and_the_browser_ends_with_0_after_preparing_its_store) {
  process tarvin(browser_test::tarvin_program(), {account_json("qqfarm", "10003")}, false);
  int code = -1;
  ASSERT_TRUE(wait_exit_answering_boxes(tarvin, &code));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(std::filesystem::is_directory(account_folder("10003")));
  EXPECT_TRUE(std::filesystem::exists(account_folder("10003") + "/farm.db"));
}

TEST_F(tarvin_process_test, launcher_gone_ends_the_browser_with_0_within_the_watchdog_period) {
  auto launcher = start_launcher();
  process tarvin(browser_test::tarvin_program(), {account_json("qqfarm", "10004")}, false);
  EXPECT_EQ(reported_pid(*launcher), tarvin.pid());
  launcher->kill_now();
  const auto killed = std::chrono::steady_clock::now();
  int code = -1;
  ASSERT_TRUE(tarvin.wait_exit(10000, &code));
  const auto took = std::chrono::steady_clock::now() - killed;
  EXPECT_EQ(code, 0);
  // The next look comes at most 3 s later; the shut-down joins the proxy.
  EXPECT_LT(took, std::chrono::milliseconds(4500));
  EXPECT_EQ(integrity_of(account_folder("10004") + "/farm.db"), "ok");
}

TEST_F(tarvin_process_test, a_command_line_that_is_no_account_ends_with_3_and_no_window) {
  for (const std::string& text : {std::string("not json"), std::string("{\"isp\":\"Tencent\"}"), std::string("")}) {
    process tarvin(browser_test::tarvin_program(), {text}, false);
    int code = -1;
    ASSERT_TRUE(tarvin.wait_exit(10000, &code)) << text;
    EXPECT_EQ(code, 3) << text;
  }
}

TEST_F(tarvin_process_test, an_unknown_game_is_refused_with_a_box_and_code_4_before_any_window) {
  auto launcher = start_launcher();
  process tarvin(browser_test::tarvin_program(), {account_json("QQfarm", "10005")}, false);
  int code = -1;
  ASSERT_TRUE(wait_exit_answering_boxes(tarvin, &code));
  EXPECT_EQ(code, 4);
  launcher->drain(200);
  EXPECT_EQ(launcher->count_seen("11035"), 0);
}

}  // namespace
