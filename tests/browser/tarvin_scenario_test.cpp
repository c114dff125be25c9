// Scenarios of the farm browser program with the launcher stand-in and the
// fake game on 127.0.0.2-4: the account manager's page commands and what
// its shipped page tells a user, and what a browser refuses (records from
// other processes, commands on other pages).
#include <boost/make_shared.hpp>
#include <filesystem>
#include <functional>
#include <fstream>

#include "browser/account_info.h"
#include "browser/child_layout.h"
#include "bus/base64.h"
#include "bus/encypt_win.h"
#include "platform/winmsg/copy_data_text.h"
#include "platform/winmsg/window_messages.h"
#include "tests/browser/fake_game.h"
#include "tests/browser/tarvin_fixture.h"

using browser_test::account_json;
using browser_test::page_report;
using browser_test::process;

namespace {

void write_text(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Takes a picture of the screen into `shot`; whether the page (the
// launcher stand-in's tab area) shows `colour` anywhere.
bool shows_colour(platform::gfx::image& shot, platform::gfx::colour colour) {
  shot = gui_test::screenshot();
  for (int y = 33; y < 33 + 648; ++y) {
    for (int x = 3; x < 3 + 948; ++x) {
      if (shot.pixel(x, y) == colour) return true;
    }
  }
  return false;
}

// A test page for the account manager: runs `steps` (script functions) one
// after the other, each after the previous command's js_callback, and
// reports every js_callback. The commands are registered when the document
// has completed, after the page's load event: the page waits until
// `first_command` is known, or 2 s when it is empty.
std::string scripted_page(const std::string& report_url, const std::string& steps,
                          const std::string& first_command = "list_accounts") {
  return "<!doctype html><html><head><meta charset='utf-8'></head><body style='background:#1E7D4A'>steps<script>\n" +
         browser_test::report_script(report_url) +
         "var steps = [" + steps + "];\n"
         "function next() { var s = steps.shift(); if (s) setTimeout(s, 0); }\n"
         "function js_callback(cmd, status, data) { report(cmd, status, data); next(); }\n"
         "function call(fn) { try { fn(); } catch (e) { report('threw', String(e.name), ''); next(); } }\n"
         "function ready() { try { if (window.external." + (first_command.empty() ? "x" : first_command) +
         ") return next(); } catch (e) {} setTimeout(ready, 100); }\n"
         "window.addEventListener('load', function () { " +
         (first_command.empty() ? "setTimeout(next, 2000);" : "ready();") + " });\n"
         "</script></body></html>";
}

// Where the shipped account manager page shows its first row's open button,
// on the screen (the launcher stand-in at 0, 0; the page at 3, 33).
constexpr int kOpenButtonX = 152;
constexpr int kOpenButtonY = 114;

class tarvin_scenario_test : public browser_test::page_fixture {
 protected:
  // The shipped account manager page with a driver script at its end,
  // which fills the form (fill), presses its button (press) and reports the
  // form and the status line (form) after every js_callback. `steps` are
  // script functions run one after the other: each after the previous
  // js_callback, or by calling next().
  void install_page(const std::string& steps) {
    std::string page = test_support::read_file(test_support::binary_folder() +
                                               "/resources/views/main/qq_account/index.html");
    const std::string driver =
        "<script>\n" + browser_test::report_script(game_.report_url()) +
        "function form() { return ['qq', 'pwd', 'name'].map(function (i) { return document.getElementById(i).value; })"
        ".join('|') + '#' + document.getElementById('status').textContent; }\n"
        "function fill(qq, pwd, name) { document.getElementById('qq').value = qq;"
        " document.getElementById('pwd').value = pwd; document.getElementById('name').value = name; }\n"
        "function press() { document.querySelector('#add button').click(); }\n"
        "var steps = [" + steps + "];\n"
        "function next() { var s = steps.shift(); if (s) setTimeout(s, 0); }\n"
        "var shipped = js_callback;\n"
        "js_callback = function (c, s, d) { shipped(c, s, d); report(c, s, form()); next(); };\n"
        "</script>\n";
    const std::size_t end = page.rfind("</body>");
    ASSERT_NE(end, std::string::npos);
    page.insert(end, driver);
    write_text(views_main() + "qq_account/index.html", page);
  }

  // Runs the account manager's browser with the launcher stand-in until
  // `count` reports arrived, runs `while_open` (pictures of the page), and
  // closes it; the reports.
  std::vector<page_report> run_account_manager(size_t count, const std::function<void()>& while_open = {}) {
    auto launcher = start_launcher();
    process tarvin(browser_test::tarvin_program(), {account_json("main", "")}, false);
    reported_pid(*launcher);
    const std::vector<page_report> reports = reports_after(count);
    if (while_open) while_open();
    launcher->write_line("close");
    int code = -1;
    EXPECT_TRUE(tarvin.wait_exit(60000, &code));
    return reports;
  }
};

TEST_F(tarvin_scenario_test, account_manager_adds_lists_opens_and_deletes_accounts) {
  write_text(views_main() + "qq_account/index.html",
             scripted_page(game_.report_url(),
                           "function(){ call(function(){ window.external.list_accounts(); }); },"
                           "function(){ call(function(){ window.external.add_account("
                           "'{\"qq\":\"12345\",\"pwd\":\"secret\",\"name\":\"YWJj\",\"uid\":5,\"headpic\":\"\",\"lasttime\":7}'); }); },"
                           "function(){ call(function(){ window.external.add_account('not json'); }); },"
                           "function(){ call(function(){ window.external.list_accounts(); }); },"
                           "function(){ call(function(){ window.external.open_account('12345'); }); },"
                           "function(){ call(function(){ window.external.open_account('12\"3'); }); },"
                           "function(){ call(function(){ window.external.del_account('12345'); }); },"
                           "function(){ call(function(){ window.external.list_accounts(); }); },"
                           "function(){ call(function(){ window.external.get_account(); }); }"));
  auto launcher = start_launcher();
  process tarvin(browser_test::tarvin_program(), {account_json("main", "")}, false);
  EXPECT_EQ(reported_pid(*launcher), tarvin.pid());

  const std::vector<page_report> r = reports_after(9);
  ASSERT_EQ(r.size(), 9u);
  EXPECT_EQ(r[0].cmd, "list_accounts");
  EXPECT_EQ(r[0].data, "[]");
  EXPECT_EQ(r[1].cmd, "add_account");
  EXPECT_EQ(r[1].status, "true");
  EXPECT_EQ(r[2].cmd, "add_account");
  EXPECT_EQ(r[2].status, "false");
  EXPECT_EQ(r[3].cmd, "list_accounts");
  EXPECT_NE(r[3].data.find("\"qq\" : \"12345\""), std::string::npos) << r[3].data;
  // The page sees the stored, enciphered password only.
  EXPECT_EQ(r[3].data.find("secret"), std::string::npos) << r[3].data;
  EXPECT_EQ(r[4].cmd, "open_account");
  EXPECT_EQ(r[4].status, "true");
  EXPECT_EQ(r[5].cmd, "open_account");
  EXPECT_EQ(r[5].status, "false");
  EXPECT_EQ(r[6].cmd, "del_account");
  EXPECT_EQ(r[6].data, "12345");
  EXPECT_EQ(r[7].data, "[]");
  // The account manager's page knows no farm command.
  EXPECT_EQ(r[8].cmd, "threw");
  EXPECT_EQ(r[8].status, "TypeError");

  // Exactly one request for a new tab, from the browser, without password.
  launcher->drain(300);
  ASSERT_EQ(launcher->count_seen("copydata 0"), 1);
  std::string request;
  for (const std::string& line : launcher->seen)
    if (line.rfind("copydata 0", 0) == 0) request = line;
  EXPECT_EQ(request.find("copydata 0 " + std::to_string(tarvin.pid()) + " OPEN_NEW_ITEM@{"), 0u) << request;
  EXPECT_NE(request.find("\"service\" : \"qzone\""), std::string::npos) << request;
  EXPECT_NE(request.find("\"username\" : \"12345\""), std::string::npos) << request;
  EXPECT_NE(request.find("\"nickname\" : \"YWJj\""), std::string::npos) << request;
  EXPECT_NE(request.find("\"password\" : \"\""), std::string::npos) << request;

  launcher->write_line("close");
  int code = -1;
  ASSERT_TRUE(tarvin.wait_exit(60000, &code));
  EXPECT_EQ(code, 2);
}

TEST_F(tarvin_scenario_test, account_manager_commands_exist_only_on_its_start_page) {
  store_account(L"12345", L"secret");
  const std::string before = test_support::read_file(accounts_file());
  write_text(views_main() + "qq_account/index.html",
             scripted_page(game_.report_url(), "function(){ call(function(){ window.external.list_accounts(); }); }"));
  // The next page calls the commands while it is still loading, every way
  // it can, and once more when it has loaded.
  const std::string tries =
      "var did = [];\n"
      "try { window.external.list_accounts(); did.push('called'); } catch (e) { did.push('threw ' + e.name); }\n"
      "try { window.external.del_account('12345'); did.push('called'); } catch (e) { did.push('threw ' + e.name); }\n"
      "try { window.webkit.messageHandlers.external.postMessage(\n"
      "          {cmd: 'del_account', args: [{t: 's', v: '12345'}]}); did.push('posted'); }\n"
      "catch (e) { did.push('post threw'); }\n";
  write_text(views_main() + "qq_account/other.html",
             "<!doctype html><html><head><meta charset='utf-8'><script>\n" +
                 browser_test::report_script(game_.report_url()) +
                 "function js_callback(cmd, status, data) { report('other js_callback', cmd, data); }\n"
                 "(function () {\n" + tries + "report('during load', '', did.join(','));\n})();\n"
                 "window.addEventListener('load', function () {\n" + tries +
                 "report('after load', '', did.join(','));\n});\n"
                 "</script></head><body>other</body></html>");
  auto launcher = start_launcher();
  process tarvin(browser_test::tarvin_program(), {account_json("main", "")}, false);
  reported_pid(*launcher);
  ASSERT_EQ(reports_after(1).size(), 1u);

  launcher->write_line("navigate file://" + views_main() + "qq_account/other.html");
  ASSERT_NE(launcher->read_until("done navigate", 60000), "");
  ASSERT_EQ(reports_after(3).size(), 3u);
  // Back on the start page, which lists the accounts again.
  launcher->write_line("navigate file://" + views_main() + "qq_account/index.html");
  ASSERT_NE(launcher->read_until("done navigate", 60000), "");
  const std::vector<page_report> r = reports_after(4);
  ASSERT_EQ(r.size(), 4u);
  int lists = 0;
  for (const page_report& each : r) {
    if (each.cmd == "list_accounts") {
      ++lists;
      EXPECT_NE(each.data.find("\"qq\" : \"12345\""), std::string::npos) << each.data;
    } else if (each.cmd == "during load" || each.cmd == "after load") {
      // The names of the start page are unknown there: nothing is posted
      // through window.external.
      EXPECT_EQ(each.data.rfind("threw TypeError,threw TypeError,", 0), 0u) << each.cmd << ": " << each.data;
    } else {
      ADD_FAILURE() << each.cmd << " " << each.status << " " << each.data;
    }
  }
  EXPECT_EQ(lists, 2);
  EXPECT_EQ(test_support::read_file(accounts_file()), before);
}

TEST_F(tarvin_scenario_test, qq_that_is_no_number_is_refused_and_the_form_is_emptied_after_adding) {
  install_page(
      // The page refuses the number itself, sending nothing.
      "function(){ fill('../../x', 'pw', 'n'); press(); report('form', '', form()); next(); },"
      // A good one is added; the form is emptied.
      "function(){ fill('12345', 'secret', '农场主'); press(); },"
      // The page's list after the add.
      "function(){},"
      // The program refuses a bad number too, whoever asks.
      "function(){ window.external.add_account('{\"qq\":\"../../x\",\"pwd\":\"\",\"name\":\"\",\"uid\":0,"
      "\"headpic\":\"\",\"lasttime\":0}'); },"
      "function(){ window.external.add_account('{\"qq\":\"123456789012345678901\"}'); }");
  const std::vector<page_report> r = run_account_manager(6);
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0].cmd, "list_accounts");
  EXPECT_EQ(r[0].data, "||#");
  EXPECT_EQ(r[1].cmd, "form");
  EXPECT_EQ(r[1].data, "../../x|pw|n#QQ号必须是数字（1到20位）。");
  EXPECT_EQ(r[2].cmd, "add_account");
  EXPECT_EQ(r[2].status, "true");
  EXPECT_EQ(r[2].data, "||#") << "the form keeps what was added";
  EXPECT_EQ(r[3].cmd, "list_accounts");
  EXPECT_EQ(r[3].data, "||#");
  EXPECT_EQ(r[4].cmd, "add_account");
  EXPECT_EQ(r[4].status, "false");
  EXPECT_EQ(r[4].data, "||#QQ号必须是数字（1到20位）。");
  EXPECT_EQ(r[5].status, "false");
  // Only the good number is stored.
  const std::string stored = test_support::read_file(accounts_file());
  EXPECT_NE(stored.find("\"qq\" : \"12345\""), std::string::npos) << stored;
  EXPECT_EQ(stored.find("../../x"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("123456789012345678901"), std::string::npos) << stored;
}

TEST_F(tarvin_scenario_test, damaged_accounts_file_is_told_once_and_kept_aside_whole) {
  write_text(accounts_file(), "[{\"qq\": \"1\", broken");
  // The damage is told after the page's first list; then it lists again.
  install_page("function(){}, function(){ window.external.list_accounts(); }");
  // The line under the form, in its red.
  platform::gfx::image shot;
  bool shown = false;
  const std::vector<page_report> r = run_account_manager(3, [&] {
    shown = browser_test::screen_settles([&] { return shows_colour(shot, platform::gfx::rgb(0xC0, 0x39, 0x2B)); },
                                         60000);
    gui_test::save_shot(shot, "tarvin_account_manager_damaged_file");
  });
  EXPECT_TRUE(shown);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].cmd, "list_accounts");
  EXPECT_EQ(r[0].data, "||#");
  ASSERT_EQ(r[1].cmd, "accounts_damaged");
  const std::string said = r[1].data.substr(r[1].data.find('#') + 1);
  EXPECT_EQ(said.find("账户文件已损坏，无法读取，列表从空开始。原来的文件保存为：" + accounts_file() + ".damaged."), 0u)
      << said;
  // The kept file is there, whole.
  const std::string kept = said.substr(said.find("：") + std::string("：").size());
  EXPECT_EQ(test_support::read_file(kept), "[{\"qq\": \"1\", broken");
  // Told once: the next list says nothing more; the word stays on the page.
  EXPECT_EQ(r[2].cmd, "list_accounts");
  EXPECT_EQ(r[2].data, "||#" + said);
}

TEST_F(tarvin_scenario_test, long_qq_is_cut_in_a_narrow_table_and_shown_whole_on_hover) {
  // An account stored before numbers were checked, with a long name too.
  const std::string qq(120, '9');
  write_text(accounts_file(), "[{\"qq\": \"" + qq + "\", \"name\": \"" + orvia::base64_encode(std::string(40, 'n')) +
                                  "\", \"pwd\": \"\", \"uid\": 0, \"headpic\": \"\", \"lasttime\": 0}]");
  install_page(
      "function(){ var t = document.getElementById('accounts'); var cut = document.querySelector('#accounts td div');"
      " report('table', String(t.offsetWidth), cut.title); }");
  platform::gfx::image shot;
  const std::vector<page_report> r = run_account_manager(2, [&] {
    browser_test::screen_settles([&] { return shows_colour(shot, platform::gfx::rgb(0xE2, 0xF1, 0xFB)); }, 60000);
    gui_test::save_shot(shot, "tarvin_account_manager_long_qq");
  });
  ASSERT_EQ(r.size(), 2u);
  ASSERT_EQ(r[1].cmd, "table");
  // Two cut cells of at most 160 pixels with their padding, and the
  // buttons: far narrower than the page's 948 pixels.
  EXPECT_LT(std::stoi(r[1].status), 560) << r[1].status;
  EXPECT_EQ(r[1].data, qq) << "the whole number shows on hover";
}

TEST_F(tarvin_scenario_test, records_from_another_process_than_the_launcher_are_ignored) {
  game_.login.route("/cgi-bin/login", browser_test::login_page());
  game_.login.route("/elsewhere", browser_test::login_page());
  ::setenv("VELMORA_SETTING_LOGIN_PAGE_URL", game_.login.url("/cgi-bin/login").c_str(), 1);
  ::setenv("VELMORA_SETTING_WRAPPER_SCRIPT_URL", game_.web.url("/wrapper.js").c_str(), 1);
  auto launcher = start_launcher();
  process tarvin(browser_test::tarvin_program(), {account_json("qqfarm", "20001")}, false);
  const std::string line = launcher->read_until("11035", 60000);
  ASSERT_NE(line, "");
  std::istringstream in(line);
  std::string verb;
  unsigned long long dialog = 0;
  in >> verb >> dialog;
  ASSERT_TRUE(gui_test::pump_until([&] { return game_.login.hits("/cgi-bin/login") >= 1; }, 30000));

  orvia::child_layout layout;
  layout.text = platform::utf8_to_wide(game_.login.url("/elsewhere"));
  EXPECT_EQ(platform::send_copy_data(dialog, 0, orvia::child_layout::kNavigate, orvia::child_layout_bytes(layout)), 1);
  gui_test::pump_for(1500);
  EXPECT_EQ(game_.login.hits("/elsewhere"), 0u);

  // The launcher's own navigate record is obeyed.
  launcher->write_line("navigate " + game_.login.url("/elsewhere"));
  ASSERT_NE(launcher->read_until("done navigate", 60000), "");
  EXPECT_TRUE(gui_test::pump_until([&] { return game_.login.hits("/elsewhere") >= 1; }, 60000));
}

class tarvin_farm_scenario_test : public browser_test::farm_fixture {};

TEST_F(tarvin_farm_scenario_test, the_login_page_gets_the_wrapper_and_the_farm_commands_with_their_guards) {
  std::filesystem::create_directories(std::filesystem::path(accounts_file()).parent_path());
  store_account(L"30001", L"secret");
  store_account(L"99999", L"other");
  serve_wrapper(
      "function(){ window.external.get_account('99999'); },"
      "function(){ window.external.update_account('99999', 'stolen'); },"
      "function(){ window.external.update_account('30001', 'newpass'); },"
      "function(){ window.external.get_farms('30001'); },"
      "function(){ window.external.get_friends(); },"
      "function(){ window.external.get_will_ripe('t', 'xiaoyou'); },"
      "function(){ window.external.get_farms(); },"
      "function(){ history.pushState({}, '', '/cgi-bin/login?moved=1'); window.external.get_account(); }");
  auto launcher = start_launcher();
  process tarvin(browser_test::tarvin_program(), {account_json("qqfarm", "30001")}, false);
  EXPECT_EQ(reported_pid(*launcher), tarvin.pid());

  const std::vector<page_report> r = reports_after(9);
  ASSERT_EQ(r.size(), 9u);
  // The script element the browser added loaded the wrapper through the proxy.
  EXPECT_EQ(r[0].cmd, "wrapper");
  EXPECT_EQ(r[0].data, "a");
  EXPECT_EQ(game_.web.hits("/wrapper.js"), 1u);
  // get_account answers with this window's own account whatever is asked.
  EXPECT_EQ(r[1].cmd, "get_account");
  EXPECT_EQ(r[1].status, "true");
  EXPECT_NE(r[1].data.find("\"qq\" : \"30001\""), std::string::npos) << r[1].data;
  EXPECT_NE(r[1].data.find("\"pwd\" : \"secret\""), std::string::npos) << r[1].data;
  // update_account changes only this window's own account.
  EXPECT_EQ(r[2].cmd, "update_account");
  EXPECT_EQ(r[2].status, "false");
  EXPECT_EQ(stored_password(L"99999"), "other");
  EXPECT_EQ(r[3].status, "true");
  EXPECT_EQ(stored_password(L"30001"), "newpass");
  EXPECT_EQ(r[4].cmd, "get_farms");
  EXPECT_EQ(r[4].status, "true");
  EXPECT_EQ(r[4].data.substr(0, 2), "[]");
  EXPECT_EQ(r[5].cmd, "get_friends");
  EXPECT_EQ(r[5].status, "true");
  EXPECT_EQ(r[6].cmd, "get_will_ripe");
  EXPECT_NE(r[6].data.find("xiaoyou"), std::string::npos) << r[6].data;
  // Too few arguments: answered "false", nothing read.
  EXPECT_EQ(r[7].cmd, "get_farms");
  EXPECT_EQ(r[7].status, "false");
  // Once the document is no longer the login page, no password leaves.
  EXPECT_EQ(r[8].cmd, "get_account");
  EXPECT_EQ(r[8].status, "false");
  EXPECT_EQ(r[8].data, "");

  // The browser logs no password (the proxy names the test page's own
  // report requests, which carry what the page received).
  for (const char* log : {"/logs/tarvin_main.log", "/logs/seer_main.log", "/logs/seer_data.log"}) {
    std::istringstream lines(test_support::read_file(appdata_ + log));
    for (std::string line; std::getline(lines, line);) {
      if (line.find("/report?") != std::string::npos) continue;
      EXPECT_EQ(line.find("secret"), std::string::npos) << log << ": " << line;
      EXPECT_EQ(line.find("newpass"), std::string::npos) << log << ": " << line;
    }
  }
}

TEST_F(tarvin_farm_scenario_test, a_login_page_that_cannot_load_is_logged_with_its_address) {
  // A port nothing listens on any more (HTTPS, which goes past the
  // browser's own proxy).
  unsigned short port = 0;
  {
    test_support::http_test_server closed;
    port = closed.port();
  }
  const std::string gone = "https://127.0.0.1:" + std::to_string(port) + "/cgi-bin/login";
  ::setenv("VELMORA_SETTING_LOGIN_PAGE_URL", gone.c_str(), 1);
  auto launcher = start_launcher();
  process tarvin(browser_test::tarvin_program(), {account_json("qqfarm", "30004")}, false);
  EXPECT_EQ(reported_pid(*launcher), tarvin.pid());
  const std::string log = appdata_ + "/logs/tarvin_main.log";
  EXPECT_TRUE(gui_test::pump_until(
      [&] { return test_support::read_file(log).find("page load failed: " + gone + ": ") != std::string::npos; }, 60000))
      << test_support::read_file(log);
}

TEST_F(tarvin_farm_scenario_test, a_password_on_the_command_line_is_not_used_nor_left_readable) {
  serve_wrapper("");
  auto launcher = start_launcher();
  process tarvin(browser_test::tarvin_program(), {account_json("qqfarm", "30002", "clear-secret")}, false);
  EXPECT_EQ(reported_pid(*launcher), tarvin.pid());
  const std::string cmdline = test_support::read_file("/proc/" + std::to_string(tarvin.pid()) + "/cmdline");
  EXPECT_EQ(cmdline.find("clear-secret"), std::string::npos);
  EXPECT_EQ(test_support::read_file(appdata_ + "/logs/tarvin_main.log").find("clear-secret"), std::string::npos);
}

// The game's replies of the farm rules' fixtures.
test_support::http_reply game_reply(const std::string& fixture) {
  return browser_test::html_reply(test_support::read_file(std::string(FARM_FIXTURES_DIR) + "/" + fixture));
}

TEST_F(tarvin_farm_scenario_test, the_wrappers_game_requests_fill_the_farm_store_through_the_proxy) {
  const std::string game_host = "127.0.0.4:" + std::to_string(game_.game.port());
  ::setenv("VELMORA_SETTING_QZONE_GAME_HOST", game_host.c_str(), 1);
  ::setenv("VELMORA_SETTING_QZONE_FARM_HOST", game_host.c_str(), 1);
  ::setenv("VELMORA_SETTING_XIAOYOU_GAME_HOST", "127.0.0.9", 1);
  game_.game.route("/cgi-bin/cgi_farm_getnotice", game_reply("notice.resp.body"));
  game_.game.route("/cgi-bin/cgi_farm_getFriendList", game_reply("friendlist.resp.body"));
  game_.game.route("/cgi-bin/cgi_farm_index", game_reply("farm_index.resp.body"));
  const std::string game = game_.game.base_url();
  serve_wrapper(
      "function(){\n"
      "  function post(path, body) {\n"
      "    return fetch('" + game + "' + path, {method: 'POST', mode: 'no-cors', body: body,\n"
      "        headers: {'Content-Type': 'application/x-www-form-urlencoded'}});\n"
      "  }\n"
      "  post('/cgi-bin/cgi_farm_getnotice?mod=user&act=getNotice', 'farmKey=0f3a9c77be21&farmTime=1300000000')\n"
      "    .then(function () { return post('/cgi-bin/cgi_farm_getFriendList?mod=friend&refresh=1', ''); })\n"
      "    .then(function () { return fetch('" + game + "/cgi-bin/cgi_farm_index?mod=user&act=run&flag=1',\n"
      "        {mode: 'no-cors'}); })\n"
      "    .then(function () { report('played', 'true', ''); setTimeout(next, 1000); },\n"
      "          function (e) { report('played', 'false', String(e)); next(); });\n"
      "},"
      "function(){ window.external.get_friends(); },"
      "function(){ window.external.get_farms('3000000009'); }");
  auto launcher = start_launcher();
  process tarvin(browser_test::tarvin_program(), {account_json("qqfarm", "30003")}, false);
  EXPECT_EQ(reported_pid(*launcher), tarvin.pid());

  const std::vector<page_report> r = reports_after(4);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[1].cmd, "played");
  EXPECT_EQ(r[1].status, "true") << r[1].data;
  // What the page asks for comes from the rows the proxy's rules saved.
  EXPECT_EQ(r[2].cmd, "get_friends");
  EXPECT_NE(r[2].data.find("3000000001"), std::string::npos) << r[2].data;
  EXPECT_EQ(r[3].cmd, "get_farms");
  EXPECT_NE(r[3].data.find("\"farmlandindex\""), std::string::npos) << r[3].data;

  const std::string account = account_folder("30003");
  EXPECT_EQ(test_support::read_file(account + "/farmkey.data"), "farmKey=0f3a9c77be21&farmTime=1300000000");
  const std::string data_log = test_support::read_file(appdata_ + "/logs/seer_data.log");
  EXPECT_NE(data_log.find("catch data: " + game_.login.url("/cgi-bin/login")), std::string::npos) << data_log;
  EXPECT_NE(data_log.find("catch data: " + game + "/cgi-bin/cgi_farm_getFriendList?mod=friend&refresh=1"),
            std::string::npos)
      << data_log;

  launcher->write_line("close");
  int code = -1;
  ASSERT_TRUE(tarvin.wait_exit(60000, &code));
  EXPECT_EQ(code, 2);
  EXPECT_EQ(browser_test::integrity_of(account + "/farm.db"), "ok");
  EXPECT_GT(browser_test::store_count(account + "/farm.db", "SELECT count(*) FROM friend_info"), 0);
  EXPECT_GT(browser_test::store_count(account + "/farm.db", "SELECT count(*) FROM farmland_info WHERE qq = '3000000009'"),
            0);
}

TEST_F(tarvin_scenario_test, the_shipped_account_manager_page_lists_and_opens_a_stored_account) {
  // The page of the build's install tree.
  browser_test::publish_conf(browser_test::wide(appdata_), browser_test::wide(test_support::binary_folder()));
  {
    std::filesystem::create_directories(std::filesystem::path(accounts_file()).parent_path());
    orvia::account_list list(browser_test::wide(accounts_file()));
    auto entry = boost::make_shared<orvia::account_info>();
    entry->qq = L"40001";
    entry->name = L"5Yac5Zy65Li7";  // base64 of the UTF-8 of 农场主
    ASSERT_TRUE(list.upsert(entry));
  }
  auto launcher = start_launcher();
  process tarvin(browser_test::tarvin_program(), {account_json("main", "")}, false);
  EXPECT_EQ(reported_pid(*launcher), tarvin.pid());
  // The row appears once the page has listed the accounts.
  platform::gfx::image shot;
  EXPECT_TRUE(browser_test::screen_settles(
      [&] {
        shot = gui_test::screenshot();
        return shot.pixel(kOpenButtonX, kOpenButtonY) != platform::gfx::rgb(255, 255, 255) &&
               shot.pixel(kOpenButtonX, kOpenButtonY) != 0;
      },
      60000));
  gui_test::save_shot(shot, "tarvin_account_manager");
  // The first row's "打开" button.
  gui_test::click_at(kOpenButtonX, kOpenButtonY);
  const std::string request = launcher->read_until("copydata 0", 60000);
  EXPECT_NE(request.find("OPEN_NEW_ITEM@"), std::string::npos) << request;
  EXPECT_NE(request.find("\"username\" : \"40001\""), std::string::npos) << request;
  EXPECT_NE(request.find("\"nickname\" : \"5Yac5Zy65Li7\""), std::string::npos) << request;
}

}  // namespace
