// The farm browser program Tarvin as a real process under the private X
// server, with the launcher stand-in and a fake login host on 127.0.0.2.
#include <filesystem>

#include "tests/browser/tarvin_fixture.h"

using browser_test::account_json;
using browser_test::kLoginFace;
using browser_test::login_page;
using browser_test::integrity_of;
using browser_test::process;
using browser_test::screen_settles;
using browser_test::tcp_port_listens;
using browser_test::wait_exit_answering_boxes;
using test_support::http_reply;
using test_support::http_test_server;

namespace {

class tarvin_process_test : public browser_test::tarvin_fixture {
 protected:
  void SetUp() override {
    tarvin_fixture::SetUp();
    login_.route("/cgi-bin/login", login_page());
    ::setenv("VELMORA_SETTING_LOGIN_PAGE_URL", login_.url("/cgi-bin/login").c_str(), 1);
    ::setenv("VELMORA_SETTING_WRAPPER_SCRIPT_URL", login_.url("/wrapper.js").c_str(), 1);
  }

  // As a fixture member it outlives the processes a test body declares, so a browser never loses
  // its login host while it still runs.
  http_test_server login_{"127.0.0.2"};
};

TEST_F(tarvin_process_test, window_reports_once_is_placed_by_the_launcher_and_closes_with_code_2) {
  // Declared before the browser, hence destroyed after it: the launcher is still there while the
  // browser's destructor waits for its end.
  auto launcher = start_launcher();
  process tarvin(browser_test::tarvin_program(), {account_json("qqfarm", "10001")}, false);
  EXPECT_EQ(reported_pid(*launcher), tarvin.pid());

  // The login page shows in the launcher's tab area (3, 33) - (951, 681).
  platform::gfx::image shot;
  const bool shown = screen_settles(
      [&] {
        shot = gui_test::screenshot();
        // The second point is the last pixel inside the tab area, whose right and bottom edges are
        // exclusive: 3 + 948 = 951 and 33 + 648 = 681.
        return shot.pixel(3 + 5, 33 + 100) == kLoginFace && shot.pixel(950, 680) == kLoginFace;
      },
      30000);
  gui_test::save_shot(shot, "tarvin_farm_window_login_page");
  ASSERT_TRUE(shown);
  // One point just outside each of two opposite corners, so a page that spills over its area
  // fails.
  EXPECT_NE(shot.pixel(1, 1), kLoginFace);
  EXPECT_NE(shot.pixel(952, 682), kLoginFace);
  EXPECT_GE(login_.hits("/cgi-bin/login"), 1u);
  // It came through the browser's own proxy, which names it in its log.
  const std::string proxy_log = appdata_ + "/logs/seer_main.log";
  EXPECT_TRUE(gui_test::pump_until(
      [&] {
        return test_support::read_file(proxy_log).find("GET  : " + login_.url("/cgi-bin/login")) != std::string::npos;
      },
      60000))
      << test_support::read_file(proxy_log);

  // The account's own cookie folder holds the page's cookie.
  const std::string cookies = appdata_ + "/cache/kestin/cookies/qqfarm/Tencent_10001_qzone/cookies.sqlite";
  EXPECT_TRUE(gui_test::pump_until([&] { return std::filesystem::exists(cookies); }, 60000)) << cookies;

  // The proxy listens on the port equal to the process id.
  if (tarvin.pid() <= 65535) {
    // A larger process id is skipped because ports have 16 bits: 65536 would be cut to port 0.
    EXPECT_TRUE(tcp_port_listens(static_cast<unsigned>(tarvin.pid())));
  }

  // A new place record moves the window and its page.
  launcher->write_line("move 100 200 300 200");
  ASSERT_NE(launcher->read_until("done move", 60000), "");
  const bool moved = screen_settles(
      [&] {
        shot = gui_test::screenshot();
        // (105, 300) lies inside the new place; (700, 600) lay inside the old one, so the page
        // must have left it as well.
        return shot.pixel(100 + 5, 200 + 100) == kLoginFace && shot.pixel(700, 600) != kLoginFace;
      },
      60000);
  gui_test::save_shot(shot, "tarvin_farm_window_moved");
  ASSERT_TRUE(moved);

  launcher->write_line("close");
  int code = -1;
  ASSERT_TRUE(tarvin.wait_exit(60000, &code));
  EXPECT_EQ(code, 2);
  // Collects late lines first, so that a second report would be counted too.
  launcher->drain(300);
  EXPECT_EQ(launcher->count_seen("11035"), 1);
}

TEST_F(tarvin_process_test, idok_ends_the_browser_with_code_1) {
  auto launcher = start_launcher();
  process tarvin(browser_test::tarvin_program(), {account_json("qqfarm", "10002")}, false);
  EXPECT_EQ(reported_pid(*launcher), tarvin.pid());
  launcher->write_line("ok");
  int code = -1;
  ASSERT_TRUE(tarvin.wait_exit(60000, &code));
  EXPECT_EQ(code, 1);
}

TEST_F(tarvin_process_test, without_launcher_a_box_shows_and_the_browser_ends_with_0_after_preparing_its_store) {
  process tarvin(browser_test::tarvin_program(), {account_json("qqfarm", "10003")}, false);
  int code = -1;
  // A plain wait would run out, since the box stays up until Enter is pressed.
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
  // Taken after kill_now has reaped the launcher, so its own end is not counted in the time.
  const auto killed = std::chrono::steady_clock::now();
  int code = -1;
  ASSERT_TRUE(tarvin.wait_exit(60000, &code));
  const auto took = std::chrono::steady_clock::now() - killed;
  EXPECT_EQ(code, 0);
  // The next look comes at most 3 s later, then the shut-down joins the
  // proxy; the bound leaves a busy machine room but not a second period
  // of the old 30 s kind.
  EXPECT_LT(took, std::chrono::seconds(20));
  // A store that cannot be opened answers "", so a missing file fails here as well.
  EXPECT_EQ(integrity_of(account_folder("10004") + "/farm.db"), "ok");
}

TEST_F(tarvin_process_test, a_command_line_that_is_no_account_ends_with_3_and_no_window) {
  for (const std::string& text : {std::string("not json"), std::string("{\"isp\":\"Tencent\"}"), std::string("")}) {
    process tarvin(browser_test::tarvin_program(), {text}, false);
    int code = -1;
    // No key is pressed here, so a browser stopping at a message box would time out.
    ASSERT_TRUE(tarvin.wait_exit(60000, &code)) << text;
    EXPECT_EQ(code, 3) << text;
  }
}

TEST_F(tarvin_process_test, an_unknown_game_is_refused_with_a_box_and_code_4_before_any_window) {
  auto launcher = start_launcher();
  // Differs from the accepted "qqfarm" in case only. With the launcher running, the refusal cannot
  // be mistaken for the ending without one, which gives 0.
  process tarvin(browser_test::tarvin_program(), {account_json("QQfarm", "10005")}, false);
  int code = -1;
  ASSERT_TRUE(wait_exit_answering_boxes(tarvin, &code));
  EXPECT_EQ(code, 4);
  launcher->drain(200);
  EXPECT_EQ(launcher->count_seen("11035"), 0);
}

TEST_F(tarvin_process_test, two_farm_windows_run_two_proxies_on_their_own_ports) {
  auto launcher = start_launcher();
  process first(browser_test::tarvin_program(), {account_json("qqfarm", "10006")}, false);
  // The first report is consumed before the second browser starts, so each pid is matched to its
  // own browser.
  EXPECT_EQ(reported_pid(*launcher), first.pid());
  process second(browser_test::tarvin_program(), {account_json("qqfarm", "10007")}, false);
  EXPECT_EQ(reported_pid(*launcher), second.pid());
  ASSERT_TRUE(gui_test::pump_until([&] { return login_.hits("/cgi-bin/login") >= 2; }, 30000));
  for (const process* p : {&first, &second}) {
    if (p->pid() <= 65535) {
      EXPECT_TRUE(tcp_port_listens(static_cast<unsigned>(p->pid()))) << p->pid();
    }
  }
  // Both pages came through a proxy.
  const auto proxied = [&] {
    const std::string log = test_support::read_file(appdata_ + "/logs/seer_main.log");
    const std::string line = "GET  : " + login_.url("/cgi-bin/login");
    size_t count = 0;
    // Both browsers write to this one log, so occurrences are counted; searching on from at + 1
    // keeps the same match from being found twice.
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
  };
  EXPECT_TRUE(gui_test::pump_until([&] { return proxied() >= 2; }, 60000)) << proxied();
}

}  // namespace
