// Who reaches the page commands of the browser program, played as a hostile
// page would: Tarvin with the launcher stand-in and the fake game on
// 127.0.0.2-4. Frames of the commands' document, of its origin or another,
// change nothing and get nothing; a page that chains command after command
// from js_callback gets every answer, in order, and the browser lives on.
// What a page sends is bounded: a name of at most 64 characters, arguments
// of at most 64 KiB of text, a bounded number of calls waiting, names the
// page's controller knows; beyond that a call is refused, the log says so a
// bounded number of times with the name cut, and the browser's memory stays
// small however much the page posts.
#include <cstdlib>
#include <sstream>

#include "tests/browser/fake_game.h"
#include "tests/browser/tarvin_fixture.h"
#include "tests/support/json_files.h"

using browser_test::account_json;
using browser_test::html_reply;
using browser_test::page_report;
using browser_test::process;
using env_test::write_text;

namespace {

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

  // Runs the account manager's browser on a page that, once the test lets it
  // (the game host's "/go.js"), runs `flood` (script statements); the
  // statements end by calling marker(), or set markAt to the count of
  // answers after which the page calls it. marker() calls list_accounts
  // once more: its answer comes after every call sent before it was
  // handled, and the page then reports "answers" with the count of answers
  // per command (a JSON object). Returns that report's data; `peak_growth`
  // gets how far the browser's resident size rose above its size before the
  // flood. The browser is then closed (it must still run) and ends with 2.
  std::string answers_after_flood(const std::string& flood, std::uint64_t& peak_growth) {
    // Under AddressSanitizer freed blocks wait in a quarantine of 256 MB by
    // default: the sanitizer's memory, not the browser's.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "quarantine_size_mb=1";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    write_text(views_main() + "qq_account/index.html",
               "<!doctype html><html><head><meta charset='utf-8'></head><body>flood<script>\n" +
                   browser_test::report_script(game_.report_url()) +
                   "var answers = {}, total = 0, marking = false, markAt = -1;\n"
                   "function marker() { marking = true; window.external.list_accounts(); }\n"
                   "function js_callback(cmd, status, data) {\n"
                   "  answers[cmd] = (answers[cmd] || 0) + 1;\n"
                   "  if (++total === markAt) setTimeout(marker, 0);\n"
                   "  if (marking && cmd === 'list_accounts') report('answers', 'true', JSON.stringify(answers));\n"
                   "}\n"
                   "function flood() {\n" + flood + "\n}\n"
                   "function waitGo() {\n" + browser_test::load_script_once_served(game_.game.url("/go.js")) +
                   "}\n"
                   "function ready() {\n"
                   "  try { if (window.external.list_accounts) { report('ready', 'true', ''); return waitGo(); } }\n"
                   "  catch (e) {}\n"
                   "  setTimeout(ready, 100);\n"
                   "}\n"
                   "window.addEventListener('load', ready);\n"
                   "</script></body></html>");
    log_start_ = main_log().size();
    auto launcher = start_launcher();
    process tarvin(browser_test::tarvin_program(), {account_json("main", "")}, false);
    EXPECT_EQ(reported_pid(*launcher), tarvin.pid());
    EXPECT_EQ(count(reports_through("ready", tarvin, 120000), "ready"), 1);
    const std::uint64_t before = tarvin.resident_bytes();
    tarvin.reset_peak();
    test_support::http_reply go = test_support::http_reply::text(200, "flood();");
    go.headers.push_back({"Content-Type", "application/javascript"});
    game_.game.route("/go.js", go);
    const std::vector<page_report> r = reports_through("answers", tarvin, 540000);
    const std::uint64_t peak = tarvin.peak_resident_bytes();
    EXPECT_GT(before, 0u);
    peak_growth = peak > before ? peak - before : 0;
    int code = -1;
    EXPECT_FALSE(tarvin.wait_exit(0, &code)) << "the browser ended with " << code;
    launcher->write_line("close");
    EXPECT_TRUE(tarvin.wait_exit(120000, &code));
    EXPECT_EQ(code, 2);
    for (const page_report& each : r) {
      if (each.cmd == "answers") return each.data;
    }
    ADD_FAILURE() << "no answer to the marker";
    return "";
  }

  // The count `answers` (as answers_after_flood gives it) holds for `cmd`.
  static int answers_to(const std::string& answers, const std::string& cmd) {
    const std::string key = "\"" + cmd + "\":";
    const std::size_t at = answers.find(key);
    return at == std::string::npos ? 0 : std::atoi(answers.c_str() + at + key.size());
  }

  // How many lines of `log` hold `part`.
  static int lines_with(const std::string& log, const std::string& part) {
    std::istringstream in(log);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(part) != std::string::npos;
    return n;
  }

  // What the browser of answers_after_flood added to the main log, checked
  // to be short whatever the page sent: no line of 512 bytes or more
  // (refused names are cut), at most 32 refusals told and one line that says
  // the rest are not, 64 KiB in all.
  std::string short_main_log() const {
    const std::string whole = main_log();
    const std::string log = whole.substr(std::min(log_start_, whole.size()));
    std::istringstream in(log);
    std::size_t longest = 0;
    for (std::string line; std::getline(in, line);) longest = std::max(longest, line.size());
    EXPECT_LT(longest, 512u);
    EXPECT_LE(lines_with(log, "refused page command "), 33);
    EXPECT_LT(log.size(), 64 * 1024u);
    return log;
  }

  std::size_t log_start_ = 0;  // the main log's size when answers_after_flood started its browser
};

TEST_F(tarvin_commands_test, frames_of_the_account_manager_page_change_nothing_and_get_nothing) {
  store_account(L"12345", L"secret");
  const std::string before = test_support::read_file(accounts_file());
  const std::string calls =
      "[['del_account', ['12345']], ['add_account', ['{\"qq\":\"666\",\"pwd\":\"x\"}']], ['list_accounts', []],"
      " ['open_account', ['12345']]]";
  game_.game.route("/frame.html", html_reply(attacking_frame(game_.report_url(), "cross", calls)));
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
  game_.game.route("/frame.html", html_reply(attacking_frame(game_.report_url(), "cross", calls)));
  game_.login.route("/same_frame.html", html_reply(attacking_frame(game_.report_url(), "same", calls)));
  game_.login.route("/cgi-bin/login",
                    html_reply("<!doctype html><html><head><meta charset='utf-8'></head><body>login\n"
                         "<iframe src='" + game_.game.url("/frame.html") + "'></iframe>"
                         "<iframe src='/same_frame.html'></iframe></body></html>"));
  ::setenv("VELMORA_SETTING_LOGIN_PAGE_URL", game_.login.url("/cgi-bin/login").c_str(), 1);
  ::setenv("VELMORA_SETTING_WRAPPER_SCRIPT_URL", game_.web.url("/wrapper.js").c_str(), 1);
  game_.web.route("/wrapper.js",
                  browser_test::script_reply(
                      "(function () {\n" + browser_test::report_script(game_.report_url()) +
                      "window.js_callback = function (cmd, status, data) { report(cmd, status, data); };\n" +
                      frames_then("get_account", "window.external.get_account();") + "goFrames();\n})();\n"));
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

// Past the bounds little is held and little is logged. The peak bounds are
// generous beside what a page could make a browser hold without them, and
// hold under AddressSanitizer too.
constexpr std::uint64_t kMiB = 1024 * 1024;

TEST_F(tarvin_commands_test, a_huge_name_posted_past_window_external_is_refused_cut_and_never_held) {
  std::uint64_t growth = 0;
  // 64 Mi characters straight to the handler the page world sees. The web
  // engine itself holds the message a few times over while it hands it on
  // (some 240 MB here); converting and logging the name whole took some
  // 680 MB.
  const std::string answers = answers_after_flood(
      "window.webkit.messageHandlers.external.postMessage({cmd: 'x'.repeat(1 << 26), args: []});\n"
      "marker();",
      growth);
  EXPECT_EQ(answers_to(answers, "list_accounts"), 1) << answers;
  EXPECT_LT(growth, 400 * kMiB);
  const std::string log = short_main_log();
  EXPECT_EQ(lines_with(log, "refused page command " + std::string(64, 'x') + "\xE2\x80\xA6: "), 1);
}

TEST_F(tarvin_commands_test, calls_beyond_the_waiting_bound_or_the_argument_bound_are_refused_and_never_held) {
  std::uint64_t growth = 0;
  // A call over the argument bound first; then one whose answer waits while
  // the page sends 1,500 calls of 60,000 characters each; the marker goes
  // once the answers have begun. The web engine's own copies of the calls
  // come to some 130 MB here; holding every call took some 760 MB.
  const std::string answers = answers_after_flood(
      "window.external.add_account('y'.repeat(1 << 24));\n"
      "window.external.list_accounts();\n"
      "var big = 'x'.repeat(60000);\n"
      "for (var i = 0; i < 1500; i++) window.external.del_account(big + i);\n"
      "markAt = 2;",
      growth);
  EXPECT_EQ(answers_to(answers, "add_account"), 0) << answers;
  const int deleted = answers_to(answers, "del_account");
  EXPECT_GE(deleted, 1) << answers;
  EXPECT_LE(deleted, 128) << answers;
  EXPECT_EQ(answers_to(answers, "list_accounts"), 2) << answers;
  EXPECT_LT(growth, 320 * kMiB);
  const std::string log = short_main_log();
  EXPECT_EQ(lines_with(log, "refused page command add_account: "), 1) << log.substr(0, 4096);
  EXPECT_GE(lines_with(log, "refused page command del_account: "), 1) << log.substr(0, 4096);
}

TEST_F(tarvin_commands_test, names_the_page_does_not_have_are_refused_in_the_link_and_logged_cut) {
  std::uint64_t growth = 0;
  // Raised as the page's window.external raises its calls, so they reach the
  // sending script: a name of 1 Mi characters, and 100 unknown names. Logged
  // whole, one by one, they made a log of a megabyte.
  const std::string answers = answers_after_flood(
      "function raise(name) {\n"
      "  window.dispatchEvent(new CustomEvent('velmora-external-call',\n"
      "      {detail: JSON.stringify({cmd: name, args: [{t: 's', v: 'a'}]})}));\n"
      "}\n"
      "raise('z'.repeat(1 << 20));\n"
      "for (var i = 0; i < 100; i++) raise('no_such_command_' + i);\n"
      "marker();",
      growth);
  EXPECT_EQ(answers_to(answers, "list_accounts"), 1) << answers;
  const std::string log = short_main_log();
  EXPECT_EQ(lines_with(log, "refused page command no_such_command_0: "), 1) << log.substr(0, 4096);
  EXPECT_EQ(lines_with(log, "refused page command " + std::string(64, 'z') + "\xE2\x80\xA6: a name of 1048576 "), 1)
      << log.substr(0, 4096);
  EXPECT_EQ(lines_with(log, "unknown page command"), 0);
}

}  // namespace
