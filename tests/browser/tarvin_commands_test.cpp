// Who reaches the page commands of the browser program, played as a hostile
// page would: Tarvin with the launcher stand-in and the fake game on
// 127.0.0.2-4. Frames of the commands' document, of its origin or another,
// change nothing and get nothing; a page that chains command after command
// from js_callback gets every answer, in order, and the browser lives on.
#include "tests/browser/fake_game.h"
#include "tests/browser/tarvin_fixture.h"
#include "tests/support/json_files.h"

using browser_test::account_json;
using browser_test::page_report;
using browser_test::process;
using env_test::write_text;

namespace {

test_support::http_reply html(const std::string& body) {
  test_support::http_reply r = test_support::http_reply::text(200, body);
  r.headers.push_back({"Content-Type", "text/html; charset=utf-8"});
  return r;
}

// A frame that, when its parent says "go", tries each of `calls` (a script
// array of [command, [string arguments]]) every way a frame could: posting
// straight to the message handler the page world sees, its own
// window.external, and the event the page's window.external raises. It
// reports what it tried as ("<name>", "tried", ...) and anything that
// reaches its js_callback as ("<name> js_callback", command, data), then
// tells its parent "done".
std::string attacking_frame(const std::string& report_url, const std::string& name, const std::string& calls) {
  return "<!doctype html><html><head><meta charset='utf-8'></head><body>frame<script>\n" +
         browser_test::report_script(report_url) +
         "function js_callback(cmd, status, data) { report('" + name + " js_callback', cmd, data); }\n"
         "window.addEventListener('message', function (e) {\n"
         "  if (e.data !== 'go') return;\n"
         "  var did = [];\n"
         "  (" + calls + ").forEach(function (c) {\n"
         "    var tagged = c[1].map(function (a) { return {t: 's', v: a}; });\n"
         "    try { window.webkit.messageHandlers.external.postMessage({cmd: c[0], args: tagged});\n"
         "          did.push('posted'); } catch (x) { did.push('post threw'); }\n"
         "    try { window.external[c[0]].apply(window.external, c[1]); did.push('called'); }\n"
         "    catch (x) { did.push('call threw'); }\n"
         "    window.dispatchEvent(new CustomEvent('velmora-external-call',\n"
         "        {detail: JSON.stringify({cmd: c[0], args: tagged})}));\n"
         "  });\n"
         "  report('" + name + "', 'tried', did.join(','));\n"
         "  parent.postMessage('done', '*');\n"
         "});\n"
         "</script></body></html>";
}

// What the commands' own page runs: once `known` is a command, it sends
// every frame "go"; when both frames are done, it runs `then` (script).
std::string frames_then(const std::string& known, const std::string& then) {
  return "var framesDone = 0;\n"
         "window.addEventListener('message', function (e) {\n"
         "  if (e.data === 'done' && ++framesDone === 2) { " + then + " }\n"
         "});\n"
         "function goFrames() {\n"
         "  try { if (window.external." + known + ") {\n"
         "    for (var i = 0; i < frames.length; i++) frames[i].postMessage('go', '*');\n"
         "    return;\n"
         "  } } catch (e) {}\n"
         "  setTimeout(goFrames, 100);\n"
         "}\n";
}

class tarvin_commands_test : public browser_test::page_fixture {
 protected:
  // The reports once one of command `cmd` has come (or `browser` has
  // ended), and those that follow it within a moment.
  std::vector<page_report> reports_through(const std::string& cmd, process& browser, int timeout_ms = 30000) {
    const auto has = [&] {
      for (const page_report& r : game_.reports())
        if (r.cmd == cmd) return true;
      int code = 0;
      return browser.wait_exit(0, &code);
    };
    gui_test::pump_until(has, timeout_ms);
    gui_test::pump_for(500);
    return game_.reports();
  }
  static int count(const std::vector<page_report>& reports, const std::string& cmd) {
    int n = 0;
    for (const page_report& r : reports) n += r.cmd == cmd;
    return n;
  }
  // The reports are the two frames' and one answer to the page's own `cmd`,
  // whose data holds `part`: no frame got an answer, no other call was run.
  static void expect_frames_and_own_answer(const std::vector<page_report>& r, const std::string& cmd,
                                           const std::string& part) {
    EXPECT_EQ(count(r, "cross"), 1);
    EXPECT_EQ(count(r, "same"), 1);
    EXPECT_EQ(count(r, cmd), 1);
    for (const page_report& each : r) {
      EXPECT_TRUE(each.cmd == "cross" || each.cmd == "same" || each.cmd == cmd) << each.cmd << " " << each.data;
      if (each.cmd == cmd) {
        EXPECT_NE(each.data.find(part), std::string::npos) << each.data;
      }
    }
  }
  std::string main_log() const { return test_support::read_file(appdata_ + "/logs/tarvin_main.log"); }
};

TEST_F(tarvin_commands_test, frames_of_the_account_manager_page_change_nothing_and_get_nothing) {
  store_account(L"12345", L"secret");
  const std::string before = test_support::read_file(accounts_file());
  const std::string calls =
      "[['del_account', ['12345']], ['add_account', ['{\"qq\":\"666\",\"pwd\":\"x\"}']], ['list_accounts', []],"
      " ['open_account', ['12345']]]";
  game_.game.route("/frame.html", html(attacking_frame(game_.report_url(), "cross", calls)));
  write_text(views_main() + "qq_account/same_frame.html", attacking_frame(game_.report_url(), "same", calls));
  write_text(views_main() + "qq_account/index.html",
             "<!doctype html><html><head><meta charset='utf-8'></head><body>\n"
             "<iframe src='" + game_.game.url("/frame.html") + "'></iframe><iframe src='same_frame.html'></iframe>\n"
             "<script>\n" + browser_test::report_script(game_.report_url()) +
             "function js_callback(cmd, status, data) { report(cmd, status, data); }\n" +
             frames_then("list_accounts", "window.external.list_accounts();") +
             "window.addEventListener('load', goFrames);\n"
             "</script></body></html>");
  auto launcher = start_launcher();
  process tarvin(browser_test::tarvin_program(), {account_json("main", "")}, false);
  EXPECT_EQ(reported_pid(*launcher), tarvin.pid());

  // Only the page's own call was answered, with the account still there.
  expect_frames_and_own_answer(reports_through("list_accounts", tarvin), "list_accounts", "\"qq\" : \"12345\"");
  EXPECT_EQ(test_support::read_file(accounts_file()), before);
  launcher->drain(300);
  EXPECT_EQ(launcher->count_seen("copydata 0"), 0);
  // The posts that reached the program were refused, and said so.
  EXPECT_NE(main_log().find("refused page command del_account"), std::string::npos) << main_log();
}

TEST_F(tarvin_commands_test, frames_of_the_login_page_change_nothing_and_get_nothing) {
  store_account(L"30001", L"secret");
  const std::string calls =
      "[['update_account', ['30001', 'stolen']], ['get_account', []], ['get_friends', []],"
      " ['get_farms', ['30001']], ['get_will_ripe', ['t', 'qzone']]]";
  game_.game.route("/frame.html", html(attacking_frame(game_.report_url(), "cross", calls)));
  game_.login.route("/same_frame.html", html(attacking_frame(game_.report_url(), "same", calls)));
  game_.login.route("/cgi-bin/login",
                    html("<!doctype html><html><head><meta charset='utf-8'></head><body>login\n"
                         "<iframe src='" + game_.game.url("/frame.html") + "'></iframe>"
                         "<iframe src='/same_frame.html'></iframe></body></html>"));
  ::setenv("VELMORA_SETTING_LOGIN_PAGE_URL", game_.login.url("/cgi-bin/login").c_str(), 1);
  ::setenv("VELMORA_SETTING_WRAPPER_SCRIPT_URL", game_.web.url("/wrapper.js").c_str(), 1);
  test_support::http_reply wrapper = test_support::http_reply::text(
      200, "(function () {\n" + browser_test::report_script(game_.report_url()) +
               "window.js_callback = function (cmd, status, data) { report(cmd, status, data); };\n" +
               frames_then("get_account", "window.external.get_account();") + "goFrames();\n})();\n");
  wrapper.headers.push_back({"Content-Type", "application/javascript"});
  game_.web.route("/wrapper.js", wrapper);
  auto launcher = start_launcher();
  process tarvin(browser_test::tarvin_program(), {account_json("qqfarm", "30001")}, false);
  EXPECT_EQ(reported_pid(*launcher), tarvin.pid());

  expect_frames_and_own_answer(reports_through("get_account", tarvin), "get_account", "\"pwd\" : \"secret\"");
  EXPECT_EQ(stored_password(L"30001"), "secret");
  EXPECT_NE(main_log().find("refused page command update_account"), std::string::npos) << main_log();
}

TEST_F(tarvin_commands_test, ten_thousand_calls_chained_from_js_callback_are_all_answered_in_order) {
  store_account(L"12345", L"secret");
  // Each answer asks again; the first answer, while it is still being
  // delivered, also fires a burst whose answers must keep their order.
  write_text(views_main() + "qq_account/index.html",
             "<!doctype html><html><head><meta charset='utf-8'></head><body>chain<script>\n" +
                 browser_test::report_script(game_.report_url()) +
                 "var chain = 10000, burst = 20, sent = 0, got = 0, wrong = 0, expected = [];\n"
                 "function ask(cmd, arg) {\n"
                 "  expected.push(cmd + '|' + arg);\n"
                 "  if (arg === '') window.external[cmd](); else window.external[cmd](arg);\n"
                 "}\n"
                 "function js_callback(cmd, status, data) {\n"
                 "  var answer = cmd + '|' + (cmd === 'del_account' ? data : '');\n"
                 "  if (expected.shift() !== answer || status !== 'true') wrong++;\n"
                 "  got++;\n"
                 "  if (got === 1) for (var i = 0; i < burst; i++) ask('del_account', 'b' + i);\n"
                 "  if (sent < chain) { sent++; ask('list_accounts', ''); }\n"
                 "  if (got === chain + burst) report('chained', String(got), String(wrong));\n"
                 "}\n"
                 "function start() {\n"
                 "  try { if (window.external.list_accounts) { sent++; return ask('list_accounts', ''); } } catch (e) {}\n"
                 "  setTimeout(start, 100);\n"
                 "}\n"
                 "window.addEventListener('load', start);\n"
                 "</script></body></html>");
  auto launcher = start_launcher();
  process tarvin(browser_test::tarvin_program(), {account_json("main", "")}, false);
  EXPECT_EQ(reported_pid(*launcher), tarvin.pid());

  const std::vector<page_report> r = reports_through("chained", tarvin, 540000);
  int code = -1;
  const bool ended = tarvin.wait_exit(0, &code);
  EXPECT_FALSE(ended) << "the browser ended with " << code;
  ASSERT_EQ(count(r, "chained"), 1);
  EXPECT_EQ(r.back().status, "10020");
  EXPECT_EQ(r.back().data, "0");  // no answer out of order
  EXPECT_EQ(stored_password(L"12345"), "secret");
  launcher->write_line("close");
  ASSERT_TRUE(tarvin.wait_exit(60000, &code));
  EXPECT_EQ(code, 2);
}

}  // namespace
