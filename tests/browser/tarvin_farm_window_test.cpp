// A farm window's own life with the launcher stand-in and the fake game on
// 127.0.0.2-4: the farm rules finish every exchange they were handed before
// the browser ends, and the page that says the game cannot be reached is
// loaded again with F5 or Ctrl+R, as it tells the user to.
#include <X11/keysym.h>
#include <sqlite3.h>

#include <filesystem>

#include "tests/browser/fake_game.h"
#include "tests/browser/tarvin_fixture.h"

using browser_test::account_json;
using browser_test::page_report;
using browser_test::process;

namespace {

class tarvin_farm_window_test : public browser_test::farm_fixture {
 protected:
  std::string log_text(const char* name) const { return test_support::read_file(appdata_ + "/logs/" + name); }
  // The text of the page a report of the wrapper's step page_text() came
  // from, once one came with the title `title`.
  std::string page_titled(const std::string& title, int timeout_ms) {
    std::string text;
    gui_test::pump_until(
        [&] {
          for (const page_report& r : game_.reports()) {
            if (r.cmd == "page" && r.status == title) text = r.data;
          }
          return !text.empty();
        },
        timeout_ms);
    return text;
  }
};

// The wrapper's step that reports the page's title and text.
const char kPageText[] = "function(){ report('page', document.title, document.body.innerText); }";

TEST_F(tarvin_farm_window_test, the_farm_rules_finish_what_waits_for_them_before_the_browser_ends) {
  // The crop table the rules read for every planted plot.
  std::filesystem::create_directories(install_ + "/resources/views/qqfarm");
  std::filesystem::copy_file(std::string(FARM_FIXTURES_DIR) + "/seeddata.dat",
                             install_ + "/resources/views/qqfarm/seeddata.dat");
  const std::string game_host = "127.0.0.4:" + std::to_string(game_.game.port());
  ::setenv("VELMORA_SETTING_QZONE_GAME_HOST", game_host.c_str(), 1);
  ::setenv("VELMORA_SETTING_QZONE_FARM_HOST", game_host.c_str(), 1);
  ::setenv("VELMORA_SETTING_XIAOYOU_GAME_HOST", "127.0.0.9", 1);
  game_.game.route("/cgi-bin/cgi_farm_index", browser_test::html_reply(test_support::read_file(
                                                  std::string(FARM_FIXTURES_DIR) + "/farm_index.resp.body")));
  // One farm first; once the test lets it (the game host's "/more.js"), 40
  // more.
  const std::string farm = game_.game.url("/cgi-bin/cgi_farm_index?mod=user&act=run&flag=1");
  serve_wrapper(
      "function(){ fetch('" + farm + "', {mode: 'no-cors'}).then(function (r) { return r.text(); })\n"
      "  .then(function () { next(); }); },"
      "function(){\n"
      "  window.more = function () {\n"
      "    for (var i = 0; i < 40; i++) fetch('" + farm + "&n=' + i, {mode: 'no-cors'});\n"
      "  };\n"
      + browser_test::load_script_once_served(game_.game.url("/more.js")) + "}");
  auto launcher = start_launcher();
  process tarvin(browser_test::tarvin_program(), {account_json("qqfarm", "30005")}, false);
  EXPECT_EQ(reported_pid(*launcher), tarvin.pid());
  const std::string store = account_folder("30005") + "/farm.db";
  ASSERT_TRUE(gui_test::pump_until(
      [&] { return browser_test::store_count(store, "SELECT count(*) FROM farmland_info") > 0; }, 120000))
      << "the first farm was never saved";

  // The store stays locked by another writer while the page's 40 farms
  // reach the rules and the browser is asked to close: they wait.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(store.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  game_.game.route("/more.js", browser_test::script_reply("more();"));
  // Each exchange the proxy wants is logged when its head is read and
  // again when it is handed to the rules: 41 farms and the login page.
  const auto handed = [&] { return test_support::count_of(log_text("seer_data.log"), "catch data: "); };
  EXPECT_TRUE(gui_test::pump_until([&] { return handed() >= 2 * 42; }, 120000)) << handed();
  launcher->write_line("close");
  // The lock goes once the proxy has stopped and the rules are told to
  // finish, or, should they not be, once the browser says it ends.
  const auto stopped = [&] {
    return log_text("seer_data.log").find("exchanges still waiting") != std::string::npos ||
           log_text("tarvin_main.log").find("browser ends with") != std::string::npos;
  };
  EXPECT_TRUE(gui_test::pump_until(stopped, 120000));
  EXPECT_EQ(log_text("tarvin_main.log").find("browser ends with"), std::string::npos)
      << "the browser ended before its rules finished";
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  // Every farm was handled while the browser's tables still stood; the
  // browser ended as asked.
  int code = -1;
  ASSERT_TRUE(tarvin.wait_exit(120000, &code));
  EXPECT_EQ(code, 2);
  EXPECT_NE(log_text("tarvin_main.log").find("browser ends with 2"), std::string::npos);
  EXPECT_EQ(browser_test::integrity_of(store), "ok");
}

TEST_F(tarvin_farm_window_test, f5_or_ctrl_r_loads_the_offline_farm_page_again_once_the_game_answers) {
  struct row {
    const char* what;
    unsigned long key;
    unsigned long modifier;
    const char* shot;
  };
  const row rows[] = {{"F5", XK_F5, 0, "f5"}, {"Ctrl+R", XK_r, XK_Control_L, "ctrl_r"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // The login page's host is down: the browser's proxy answers with its
    // page for a game that cannot be reached.
    unsigned short port = 0;
    {
      test_support::http_test_server gone("127.0.0.5");
      port = gone.port();
    }
    ::setenv("VELMORA_SETTING_LOGIN_PAGE_URL", ("http://127.0.0.5:" + std::to_string(port) + "/cgi-bin/login").c_str(),
             1);
    serve_wrapper(kPageText);
    game_.game.clear_requests();
    auto launcher = start_launcher();
    process tarvin(browser_test::tarvin_program(), {account_json("qqfarm", "30006")}, false);
    EXPECT_EQ(reported_pid(*launcher), tarvin.pid());
    const std::string offline = page_titled("无法连接游戏服务器", 120000);
    EXPECT_NE(offline.find("请检查网络连接，稍后刷新页面重试。"), std::string::npos) << offline;
    // Its text is drawn (dark on the white page) before the shot is kept.
    platform::gfx::image offline_shot;
    const auto text_drawn = [&] {
      offline_shot = gui_test::screenshot();
      for (int y = 33; y < 33 + 200; y += 2) {
        for (int x = 3; x < 3 + 600; x += 2) {
          if (offline_shot.pixel(x, y) != platform::gfx::rgb(255, 255, 255)) return true;
        }
      }
      return false;
    };
    EXPECT_TRUE(browser_test::screen_settles(text_drawn, 60000));
    gui_test::save_shot(offline_shot, std::string("tarvin_offline_farm_page_before_") + r.shot);

    // The host is back. The user clicks into the page and presses the key
    // (again, should the first press come before the window took input).
    test_support::http_test_server back("127.0.0.5", port);
    back.route("/cgi-bin/login", browser_test::login_page());
    for (int press = 0; press < 6 && back.hits("/cgi-bin/login") == 0; ++press) {
      gui_test::click_at(3 + 400, 33 + 300);
      gui_test::tap_key(r.key, r.modifier);
      gui_test::pump_until([&] { return back.hits("/cgi-bin/login") > 0; }, 10000);
    }
    const bool asked_again = back.hits("/cgi-bin/login") > 0;
    EXPECT_TRUE(asked_again) << "the page was not asked for again";
    // The login page shows.
    platform::gfx::image shot;
    const auto login_face = [&] {
      shot = gui_test::screenshot();
      return shot.pixel(3 + 400, 33 + 300) == browser_test::kLoginFace;
    };
    EXPECT_TRUE(asked_again && page_titled("login", 60000) != "" && browser_test::screen_settles(login_face, 60000));
    gui_test::save_shot(shot, std::string("tarvin_farm_page_after_") + r.shot);
    launcher->write_line("close");
    int code = -1;
    ASSERT_TRUE(tarvin.wait_exit(60000, &code));
    EXPECT_EQ(code, 2);
  }
}

}  // namespace
