// The web control over a real WebKit view on the private X server: a local
// origin and a local recording proxy (both test HTTP servers on 127.0.0.1;
// the proxy answers absolute-form targets for the origin and records them).
#include "platform/webctl/web_view.h"

#include <X11/keysym.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/text.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "platform/webctl/external_scripts.h"
#include "platform/webctl/web_session.h"
#include "tests/platform/ui/gui_test.h"
#include "tests/support/http_test_server.h"

using namespace platform::webctl;
namespace ui = platform::ui;
namespace gfx = platform::gfx;
using test_support::http_reply;
using test_support::http_test_server;

namespace {

// js_callback joins its three arguments with slashes, so a lost or swapped argument shows in the
// result: a, b, c gives "a/b/c". no_args tells how many arguments really arrived.
const char kPage[] = R"(<!doctype html><html><head><meta charset="utf-8"><title>t</title>
<script>
function js_callback(a, b, c) { return [a, b, c].join('/'); }
function no_args() { return 'args:' + arguments.length; }
</script></head><body><p id="p">page</p></body></html>)";

// The same pages from the origin and, for absolute targets, from the proxy.
struct site {
  http_test_server origin;
  http_test_server proxy;

  // The origin gets the route by its path, the proxy by the full URL, which is the form a client
  // sends to a proxy. The page loads either way, and the server that recorded the request tells
  // which way was taken.
  void page(const std::string& path, const http_reply& reply) {
    origin.route(path, reply);
    proxy.route(origin.url(path), reply);
  }
  // Keeps the order in which the proxy recorded the requests, so the front entry is the first
  // request.
  std::vector<std::string> proxy_targets() const {
    std::vector<std::string> out;
    for (const auto& r : proxy.requests()) out.push_back(r.target);
    return out;
  }
};

// The charset is named in the header so that the non-ASCII text in these pages and scripts is read
// as UTF-8.
http_reply html(const std::string& body) {
  http_reply r = http_reply::text(200, body);
  r.headers.push_back({"Content-Type", "text/html; charset=utf-8"});
  return r;
}

// The thread is compared when the event arrives, since afterwards nothing would tell where the
// handler ran.
struct event_record {
  int dispid;
  std::wstring url;
  bool gui_thread;
};

class web_view_test : public gui_test::fixture {
 protected:
  // Clears the session proxy for each test. A test that wants one sets it before it makes its
  // view. The parent window must exist first too, because make_view creates the control inside it.
  void SetUp() override {
    gui_test::fixture::SetUp();
    set_session_proxy("");
    ui::window_options options;
    options.kind = ui::window_kind::top_level;
    options.title = L"web view test";
    options.bounds = gfx::rect::from_size(0, 0, 640, 480);
    parent_ = ui::create_window(options);
    ASSERT_NE(parent_, 0u);
    gui_test::show_and_wait(parent_);
    gui_thread_ = std::this_thread::get_id();
  }
  void TearDown() override {
    if (ui::is_window(parent_)) ui::destroy_window(parent_);
  }

  // Returns null when the control can't be created, which the caller has to check. Events of every
  // view made here land in the same events_ list, so a test with two views counts them together.
  std::unique_ptr<web_view> make_view(const std::wstring& url, std::shared_ptr<web_session> session = nullptr) {
    auto v = web_view::create(parent_, gfx::rect::from_size(0, 0, 640, 480), url, std::move(session));
    if (v) {
      v->set_event_handler([this](int dispid, const std::wstring& u, bool* cancel) {
        events_.push_back({dispid, u, std::this_thread::get_id() == gui_thread_});
        // The cancel pointer may be null, so it is tested before use. Any address containing
        // "/blocked" is refused, which is how a test picks the navigation to cancel.
        if (cancel && u.find(L"/blocked") != std::wstring::npos) *cancel = true;
      });
    }
    return v;
  }
  int count(int dispid) const {
    int n = 0;
    for (const auto& e : events_) n += e.dispid == dispid;
    return n;
  }
  // A window.external handler that records each call as "name:first argument".
  static web_view::external_handler recording(std::vector<std::wstring>& calls) {
    return [&calls](const std::wstring& name, const std::vector<external_arg>& args) {
      calls.push_back(name + L":" + (args.empty() ? L"" : args[0].text));
    };
  }
  // Counts from the start of the test and not from this call: after a first page has loaded,
  // waiting for the next one means passing 2. The long limit only bounds a hang.
  bool wait_documents(int n, int timeout_ms = 60000) {
    return gui_test::pump_until([&] { return count(DISPID_DOCUMENTCOMPLETE) >= n; }, timeout_ms);
  }

  ui::hwnd parent_ = 0;
  std::thread::id gui_thread_;
  std::vector<event_record> events_;
};

TEST_F(web_view_test, first_request_of_the_start_page_goes_through_the_proxy_and_cookies_land_in_the_registry_folder) {
  site s;
  http_reply page = html(kPage);
  // Max-Age gives the cookie a lifetime beyond the session. Without it the cookie would be a
  // session cookie, which is not kept on disk, and the file would prove nothing.
  page.headers.push_back({"Set-Cookie", "acct=alice; Max-Age=3600; Path=/"});
  s.page("/index.html", page);
  const std::string home = std::getenv("HOME");
  const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  // The folders and the proxy are set before the view is made, because the very first request must
  // already use them.
  platform::registry::set_string(platform::reg_root::current_user, key, L"Cookies",
                                 platform::utf8_to_wide(home + "/acct1/cookies"));
  platform::registry::set_string(platform::reg_root::current_user, key, L"Cache",
                                 platform::utf8_to_wide(home + "/acct1/cache"));
  platform::registry::set_string(platform::reg_root::current_user, key, L"AppData",
                                 platform::utf8_to_wide(home + "/acct1/appdata"));
  set_session_proxy("127.0.0.1:" + std::to_string(s.proxy.port()));

  auto v = make_view(platform::utf8_to_wide(s.origin.url("/index.html")));
  ASSERT_TRUE(v);
  ASSERT_TRUE(wait_documents(1));
  const auto targets = s.proxy_targets();
  ASSERT_FALSE(targets.empty());
  // The full URL as target shows that the request came in proxy form. The origin recorded nothing,
  // as the proxy answers these pages itself.
  EXPECT_EQ(targets.front(), s.origin.url("/index.html"));
  EXPECT_TRUE(s.origin.requests().empty());
  EXPECT_EQ(web_session::process_session()->folders().cookie_file, home + "/acct1/cookies/cookies.sqlite");
  const std::string cookie_file = home + "/acct1/cookies/cookies.sqlite";
  // The cookie file is written some time after the document completes, so its appearance is waited
  // for while the GUI loop runs.
  EXPECT_TRUE(gui_test::pump_until([&] { return access(cookie_file.c_str(), F_OK) == 0; }, 60000)) << cookie_file;
  EXPECT_EQ(access((home + "/acct1/appdata").c_str(), F_OK), 0);
}

TEST_F(web_view_test, events_come_250_252_259_on_the_gui_thread_and_the_aborted_first_navigation_gives_none) {
  site s;
  s.page("/first.html", html(kPage));
  s.page("/second.html", html(kPage));
  auto v = make_view(platform::utf8_to_wide(s.origin.url("/first.html")));
  ASSERT_TRUE(v);
  v->put_silent(true);
  // No events are pumped between creating the view and this call, so the first page is replaced
  // before its request goes out. The zero hits on /first.html below confirm it.
  v->navigate2(platform::utf8_to_wide(s.origin.url("/second.html")));
  ASSERT_TRUE(wait_documents(1));
  // Leaves time for a stray event of the first page to arrive, since the count below must be
  // exactly three.
  gui_test::pump_for(300);
  const std::wstring second = platform::utf8_to_wide(s.origin.url("/second.html"));
  ASSERT_EQ(events_.size(), 3u);
  EXPECT_EQ(events_[0].dispid, DISPID_BEFORENAVIGATE2);
  EXPECT_EQ(events_[1].dispid, DISPID_NAVIGATECOMPLETE2);
  EXPECT_EQ(events_[2].dispid, DISPID_DOCUMENTCOMPLETE);
  for (const auto& e : events_) {
    EXPECT_EQ(e.url, second);
    EXPECT_TRUE(e.gui_thread);
  }
  EXPECT_EQ(s.origin.hits("/first.html"), 0u);
}

TEST_F(web_view_test, a_navigation_replacing_a_slow_one_gives_no_document_complete_for_the_slow_one) {
  site s;
  http_reply slow = html(kPage);
  slow.how = http_reply::delivery::slow;
  // The page has about 250 bytes, so pieces of 16 bytes with pauses of 200 ms stretch it to
  // roughly three seconds, long enough to be replaced midway.
  slow.piece_bytes = 16;
  slow.pause_ms = 200;
  s.page("/slow.html", slow);
  s.page("/fast.html", html(kPage));
  auto v = make_view(L"");
  ASSERT_TRUE(v);
  int failures = 0;
  v->set_load_failure_handler([&](const std::wstring&, const std::string&) { ++failures; });
  v->navigate2(platform::utf8_to_wide(s.origin.url("/slow.html")));
  // Waits until the slow request has reached the server. Otherwise the second navigation would
  // replace a load that had not begun, which is a different case.
  ASSERT_TRUE(gui_test::pump_until([&] { return s.origin.hits("/slow.html") == 1; }));
  v->navigate2(platform::utf8_to_wide(s.origin.url("/fast.html")));
  ASSERT_TRUE(wait_documents(1));
  // An event that must not come can't be awaited, so the loop runs a while longer to let a late
  // one show up.
  gui_test::pump_for(1500);
  ASSERT_EQ(count(DISPID_DOCUMENTCOMPLETE), 1);
  EXPECT_EQ(failures, 0);  // a replaced load is no failure
  EXPECT_EQ(events_.back().url, platform::utf8_to_wide(s.origin.url("/fast.html")));
}

TEST_F(web_view_test, a_failed_load_is_told_with_its_address_and_the_engines_error) {
  // A port nothing listens on any more.
  std::string gone_url;
  {
    // The server takes a free port and gives it up at the end of this block. Only the address is
    // kept, so connecting to it fails.
    http_test_server closed;
    gone_url = closed.url("/gone.html");
  }
  const std::wstring gone = platform::utf8_to_wide(gone_url);
  std::vector<std::pair<std::wstring, std::string>> failures;
  auto v = make_view(L"");
  ASSERT_TRUE(v);
  v->set_load_failure_handler([&](const std::wstring& uri, const std::string& error) {
    failures.push_back({uri, error});
  });
  v->navigate2(gone);
  // The view's first load starts its web process: bounded for hangs only.
  ASSERT_TRUE(gui_test::pump_until([&] { return !failures.empty(); }, 60000));
  EXPECT_EQ(failures[0].first, gone);
  EXPECT_FALSE(failures[0].second.empty());
}

TEST_F(web_view_test, before_navigate_can_cancel_and_the_page_stays) {
  site s;
  s.page("/index.html", html(kPage));
  s.page("/blocked.html", html(kPage));
  auto v = make_view(platform::utf8_to_wide(s.origin.url("/index.html")));
  ASSERT_TRUE(wait_documents(1));
  // The navigation starts from within the page, so it takes the way of a link or script and not
  // that of navigate2. The closing 1 gives the script a plain value to return.
  v->run_script_wait(L"location.href = '/blocked.html'; 1", L"javascript");
  // Gives the navigation time to go wrong. The cancel must come before any request, so the server
  // may not see /blocked.html at all.
  gui_test::pump_for(800);
  EXPECT_EQ(count(DISPID_DOCUMENTCOMPLETE), 1);
  EXPECT_EQ(s.origin.hits("/blocked.html"), 0u);
  EXPECT_EQ(v->location_url(), platform::utf8_to_wide(s.origin.url("/index.html")));
}

TEST_F(web_view_test, f5_forwarded_to_the_host_loads_the_page_again_and_other_keys_go_to_the_page) {
  site s;
  s.page("/index.html", html(kPage));
  auto v = make_view(platform::utf8_to_wide(s.origin.url("/index.html")));
  ASSERT_TRUE(wait_documents(1));
  // As the designed message filter hands the control a key of its window.
  const auto forward = [&](unsigned id, unsigned key) {
    // The message lives on the stack and travels as a pointer. That works because send_message
    // returns after the message was handled; a posted message would outlive it.
    const ui::message m{v->hwnd(), id, key, 0};
    return ui::send_message(v->hwnd(), ui::WM_FORWARDMSG, 0, reinterpret_cast<ui::lparam>(&m));
  };
  EXPECT_EQ(forward(ui::WM_KEYDOWN, 'R'), 0);  // without Ctrl held
  // A result of 0 means the host did not take the key. The release of F5 is left alone, so one key
  // press reloads once and not twice.
  EXPECT_EQ(forward(ui::WM_KEYUP, ui::VK_F5), 0);
  EXPECT_EQ(forward(ui::WM_KEYDOWN, ui::VK_F5), 1);
  ASSERT_TRUE(wait_documents(2));
  // Two hits show that the reload asked the server again and was not answered from the cache.
  EXPECT_EQ(s.origin.hits("/index.html"), 2u);
  EXPECT_EQ(v->location_url(), platform::utf8_to_wide(s.origin.url("/index.html")));
}

TEST_F(web_view_test, page_external_call_posts_name_and_arguments_answers_ok_and_unknown_names_throw) {
  site s;
  s.page("/index.html", html(kPage));
  auto v = make_view(platform::utf8_to_wide(s.origin.url("/index.html")));
  ASSERT_TRUE(wait_documents(1));
  std::vector<std::pair<std::wstring, std::vector<external_arg>>> calls;
  // The arguments are copied into the list, because the handler gets them by reference and they
  // are checked after it has returned.
  v->set_external({L"cmd", L"list_accounts"}, [&](const std::wstring& name, const std::vector<external_arg>& args) {
    calls.push_back({name, args});
  });
  const script_result r = v->run_script_wait(
      L"var r = window.external.cmd('a', 'b');"
      L"var t; try { window.external.bogus('x'); t = 'no throw'; } catch (e) { t = 'threw'; }"
      L"var p = window.external.list_accounts ? 'true' : 'false';"
      L"window.external.cmd(7, true, {});"
      L"r + '|' + t + '|' + p",
      L"javascript");
  ASSERT_TRUE(r.ok) << r.error;
  // cmd answers "OK" at once, bogus is not in the list of names and throws, and list_accounts
  // exists when it is merely read.
  EXPECT_EQ(r.value, L"OK|threw|true");
  // The page has its "OK" before the handler runs, so the script's result doesn't mean that the
  // calls have arrived. They are waited for separately.
  ASSERT_TRUE(gui_test::pump_until([&] { return calls.size() >= 2; }));
  gui_test::pump_for(200);
  ASSERT_EQ(calls.size(), 2u);  // reading list_accounts ran nothing
  EXPECT_EQ(calls[0].first, L"cmd");
  ASSERT_EQ(calls[0].second.size(), 2u);
  EXPECT_EQ(calls[0].second[0].text, L"a");
  EXPECT_EQ(calls[0].second[1].text, L"b");
  EXPECT_EQ(calls[0].second[0].type, external_arg::kind::text);
  ASSERT_EQ(calls[1].second.size(), 3u);
  // The kind of each argument is kept beside its text, so the number 7 and the string '7' stay
  // distinct. For the object only the kind is checked.
  EXPECT_EQ(calls[1].second[0].type, external_arg::kind::number);
  EXPECT_EQ(calls[1].second[0].text, L"7");
  EXPECT_EQ(calls[1].second[1].type, external_arg::kind::boolean);
  EXPECT_EQ(calls[1].second[1].text, L"true");
  EXPECT_EQ(calls[1].second[2].type, external_arg::kind::other);
}

TEST_F(web_view_test, the_command_link_ends_when_the_next_document_starts_loading) {
  site s;
  s.page("/index.html", html(kPage));
  // The next page tries the commands while it loads, every way it can.
  s.page("/next.html",
         html(std::string(kPage) +
              "<script>var early; try { early = window.external.cmd('early'); } catch (e) { early = e.name; }\n"
              "window.dispatchEvent(new CustomEvent('velmora-external-call',\n"
              "    {detail: JSON.stringify({cmd: 'cmd', args: [{t: 's', v: 'forged'}]})}));\n"
              "window.webkit.messageHandlers.external.postMessage({cmd: 'cmd', args: []});</script>"));
  auto v = make_view(platform::utf8_to_wide(s.origin.url("/index.html")));
  ASSERT_TRUE(wait_documents(1));
  std::vector<std::wstring> calls;
  std::vector<std::string> refusals;
  v->set_refusal_handler([&](const std::wstring& name, const std::string& why) {
    refusals.push_back(platform::wide_to_utf8(name) + ": " + why);
  });
  const std::uint64_t first = v->set_external({L"cmd"}, recording(calls));
  EXPECT_NE(first, 0u);
  EXPECT_EQ(v->external_link_id(), first);
  // Nothing drops the link explicitly here. Starting the next document has to end it, before that
  // document's own scripts run.
  v->navigate2(platform::utf8_to_wide(s.origin.url("/next.html")));
  ASSERT_TRUE(wait_documents(2));
  // An id of 0 means that no link is open.
  EXPECT_EQ(v->external_link_id(), 0u);
  // The command is no longer a function on window.external, so calling it during the load throws a
  // TypeError in the page.
  EXPECT_EQ(v->run_script_wait(L"early", L"javascript").value, L"TypeError");
  // Refusals arrive after the page's script has gone on, so two are awaited first. Only then does
  // the empty list of calls mean that the attempts were turned away.
  ASSERT_TRUE(gui_test::pump_until([&] { return refusals.size() >= 2; }));
  gui_test::pump_for(200);
  EXPECT_TRUE(calls.empty());
  // An answer meant for the first document reaches nothing.
  const script_result stale = v->call_link_function_wait(first, L"js_callback", {L"x", L"y", L"z"});
  // gone tells an answer that came too late for its document from a script that failed. A caller
  // can drop the first kind without treating it as an error.
  EXPECT_TRUE(stale.gone);
  EXPECT_FALSE(stale.ok);

  // The next document gets a link of its own.
  const std::uint64_t second = v->set_external({L"cmd"}, recording(calls));
  EXPECT_NE(second, first);
  EXPECT_EQ(v->run_script_wait(L"window.external.cmd('now')", L"javascript").value, L"OK");
  ASSERT_TRUE(gui_test::pump_until([&] { return !calls.empty(); }));
  EXPECT_EQ(calls, std::vector<std::wstring>{L"cmd:now"});
  EXPECT_EQ(v->call_link_function_wait(second, L"js_callback", {L"a", L"b", L"c"}).value, L"a/b/c");
}

TEST_F(web_view_test, frames_reach_no_command_and_posts_past_window_external_are_refused) {
  site s;
  // A second loopback address makes this frame foreign to the page, while /same.html shares the
  // page's origin. Being in a frame must be enough for refusal, whatever the origin.
  http_test_server other("127.0.0.2");
  // Each frame tries, when told "go": the page world's handler, its own
  // window.external, and the event window.external raises.
  const std::string frame =
      "<!doctype html><html><body><script>\n"
      "window.addEventListener('message', function (e) {\n"
      "  if (e.data !== 'go') return;\n"
      "  try { window.webkit.messageHandlers.external.postMessage({cmd: 'cmd', args: [{t: 's', v: 'frame'}]}); }\n"
      "  catch (x) {}\n"
      "  try { window.external.cmd('frame'); } catch (x) {}\n"
      "  window.dispatchEvent(new CustomEvent('velmora-external-call',\n"
      "      {detail: JSON.stringify({cmd: 'cmd', args: [{t: 's', v: 'frame'}]})}));\n"
      "  parent.postMessage('done', '*');\n"
      "});\n"
      "</script></body></html>";
  other.route("/frame.html", html(frame));
  s.page("/same.html", html(frame));
  // The page counts the "done" messages and calls the command after the second one, so "main"
  // arrives when both frames have made their attempts.
  s.page("/index.html", html(std::string(kPage) + "<iframe src='" + other.url("/frame.html") +
                                 "'></iframe><iframe src='/same.html'></iframe><script>var done = 0;\n"
                                 "window.addEventListener('message', function (e) {\n"
                                 "  if (e.data === 'done' && ++done === 2) window.external.cmd('main');\n"
                                 "});</script>"));
  auto v = make_view(platform::utf8_to_wide(s.origin.url("/index.html")));
  ASSERT_TRUE(wait_documents(1));
  std::vector<std::wstring> calls;
  int refused = 0;
  v->set_refusal_handler([&](const std::wstring&, const std::string&) { ++refused; });
  // The link is opened before the frames are told to go, because without one every attempt would
  // fail for that reason alone.
  v->set_external({L"cmd"}, recording(calls));
  v->run_script_wait(L"for (var i = 0; i < frames.length; i++) frames[i].postMessage('go', '*'); 1", L"javascript");
  ASSERT_TRUE(gui_test::pump_until([&] { return !calls.empty(); }));
  gui_test::pump_for(300);
  // A frame's call that got through would appear here as "cmd:frame".
  EXPECT_EQ(calls, std::vector<std::wstring>{L"cmd:main"});
  EXPECT_EQ(refused, 2);  // the two posts to the page world's handler
}

TEST_F(web_view_test, a_call_made_while_an_answer_is_awaited_waits_for_its_handler_to_return) {
  site s;
  s.page("/index.html",
         html("<!doctype html><html><body><script>\n"
              "function js_callback(a) { if (a === 'first') window.external.cmd('second'); return a; }\n"
              "</script></body></html>"));
  auto v = make_view(platform::utf8_to_wide(s.origin.url("/index.html")));
  ASSERT_TRUE(wait_documents(1));
  std::vector<std::wstring> order;
  int depth = 0, deepest = 0;
  // The handler needs the link's id, which exists only once set_external has returned. It captures
  // this variable by reference and reads the id when a call arrives.
  std::uint64_t link = 0;
  link = v->set_external({L"cmd"}, [&](const std::wstring&, const std::vector<external_arg>& args) {
    deepest = std::max(deepest, ++depth);
    // While the answer to 'first' is awaited, js_callback calls cmd('second'). That call is held
    // until this handler returns, so "answered first" is noted before "second". js_callback makes
    // no further call for 'second', and the chain ends.
    order.push_back(args[0].text);
    // The answer's js_callback calls the next command before it returns.
    EXPECT_EQ(v->call_link_function_wait(link, L"js_callback", {args[0].text}).value, args[0].text);
    order.push_back(L"answered " + args[0].text);
    --depth;
  });
  v->run_script_wait(L"window.external.cmd('first'); 1", L"javascript");
  ASSERT_TRUE(gui_test::pump_until([&] { return order.size() >= 4; }));
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(order, (std::vector<std::wstring>{L"first", L"answered first", L"second", L"answered second"}));
}

TEST_F(web_view_test, call_function_passes_string_arguments_in_order_and_reports_a_missing_function) {
  site s;
  s.page("/index.html", html(kPage));
  auto v = make_view(platform::utf8_to_wide(s.origin.url("/index.html")));
  ASSERT_TRUE(wait_documents(1));
  // Quotes, a backslash, angle brackets and Chinese text would break or change a script pasted
  // together carelessly. They must come back unchanged.
  const script_result r = v->call_function_wait(L"js_callback", {L"x", L"y'\"<z>\\", L"中文"});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, L"x/y'\"<z>\\/中文");
  // An empty list must give a call with no arguments and not one with a single empty string.
  EXPECT_EQ(v->call_function_wait(L"no_args", {}).value, L"args:0");
  const script_result missing = v->call_function_wait(L"not_there", {L"a"});
  EXPECT_FALSE(missing.ok);
  // A missing function has its own flag, so a caller can tell it from a function that exists and
  // throws.
  EXPECT_TRUE(missing.no_function);
  const script_result thrown = v->run_script_wait(L"throw new Error('boom')", L"javascript");
  EXPECT_FALSE(thrown.ok);
  // The text is valid JavaScript, so the refusal comes from the language name alone.
  EXPECT_FALSE(v->run_script_wait(L"1", L"vbscript").ok);
}

TEST_F(web_view_test, injected_script_src_loads_through_the_proxy) {
  site s;
  s.page("/index.html", html(kPage));
  // The script reports through the command link once it runs, which proves that it was executed
  // and not just fetched.
  http_reply js = http_reply::text(200, "window.external.loaded('yes');");
  js.headers.push_back({"Content-Type", "application/javascript"});
  s.page("/injected.js", js);
  set_session_proxy("127.0.0.1:" + std::to_string(s.proxy.port()));
  auto v = make_view(platform::utf8_to_wide(s.origin.url("/index.html")));
  ASSERT_TRUE(wait_documents(1));
  std::wstring loaded;
  // The command has to be in place before the script is injected, or its call would find no such
  // function.
  v->set_external({L"loaded"}, [&](const std::wstring&, const std::vector<external_arg>& args) {
    loaded = args.empty() ? L"" : args[0].text;
  });
  ASSERT_TRUE(v->run_script_wait(L"var e = document.createElement('script'); e.src = '/injected.js';"
                                 L"document.head.appendChild(e)",
                                 L"javascript")
                  .ok);
  // Adding the element returns at once while the script is still being fetched, so its call is
  // awaited here.
  ASSERT_TRUE(gui_test::pump_until([&] { return !loaded.empty(); }));
  EXPECT_EQ(loaded, L"yes");
  const auto targets = s.proxy_targets();
  EXPECT_NE(std::find(targets.begin(), targets.end(), s.origin.url("/injected.js")), targets.end());
  EXPECT_TRUE(s.origin.requests().empty());
}

TEST_F(web_view_test, alert_and_confirm_go_to_the_message_handler_as_modal_boxes) {
  site s;
  s.page("/index.html", html(kPage));
  auto v = make_view(platform::utf8_to_wide(s.origin.url("/index.html")));
  ASSERT_TRUE(wait_documents(1));
  std::vector<unsigned> types;
  // The value returned here answers the page. In this case it is whatever button closes the real
  // box.
  v->set_message_handler([&](const std::wstring& text, unsigned type) -> std::optional<int> {
    types.push_back(type);
    return ui::message_box(0, text, L"max say:", type);
  });
  // The timer callback is a plain C function pointer and can't capture, so it writes to static
  // variables. They are cleared because they would keep their values if the test ran again in the
  // same process.
  static std::string title, text;
  title.clear();
  text.clear();
  // The timer must be set before the alert is raised, because run_script_wait doesn't return until
  // the box is closed. The box runs a loop of its own, and the timer fires inside it.
  g_timeout_add(
      700,
      [](gpointer) -> gboolean {
        GList* tops = gtk_window_list_toplevels();
        for (GList* at = tops; at; at = at->next) {
          if (!GTK_IS_MESSAGE_DIALOG(at->data) || !gtk_widget_get_visible(GTK_WIDGET(at->data))) continue;
          title = gtk_window_get_title(GTK_WINDOW(at->data));
          gchar* t = nullptr;
          // g_object_get hands out a copy of the string, which must be freed here. The list of
          // windows is freed as well, but not the windows in it.
          g_object_get(at->data, "text", &t, nullptr);
          text = t ? t : "";
          g_free(t);
        }
        g_list_free(tops);
        gui_test::pointer_to(640, 512);
        // Return presses the box's default button. Without it the box would stay open and the
        // script would wait on.
        gui_test::tap_key(XK_Return);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  const script_result r = v->run_script_wait(L"alert('你好'); 'after'", L"javascript");
  // The script goes on to 'after' only when the alert has returned, so the box really held up the
  // page.
  EXPECT_EQ(r.value, L"after");
  EXPECT_EQ(title, "max say:");
  EXPECT_EQ(text, "你好");
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(types[0], ui::MB_OK | ui::MB_ICONWARNING);
  // A confirm answered by the handler without a box.
  v->set_message_handler([](const std::wstring&, unsigned) -> std::optional<int> { return ui::IDOK; });
  // IDOK reaches the page as true and IDCANCEL as false. String() turns the boolean into text for
  // the comparison.
  EXPECT_EQ(v->run_script_wait(L"String(confirm('sure?'))", L"javascript").value, L"true");
  v->set_message_handler([](const std::wstring&, unsigned) -> std::optional<int> { return ui::IDCANCEL; });
  EXPECT_EQ(v->run_script_wait(L"String(confirm('sure?'))", L"javascript").value, L"false");
}

TEST_F(web_view_test, two_sessions_with_their_own_folders_keep_their_cookies_apart) {
  site s;
  s.page("/index.html", html(kPage));
  // The cookie depends on the user in the query: user=alice gives acct=alice. Both views use the
  // same origin and cookie name, so nothing but their sessions can keep the values apart.
  s.origin.route("/login", [](const test_support::http_request_record& r) {
    http_reply reply = html(kPage);
    reply.headers.push_back({"Set-Cookie", "acct=" + r.query_value("user") + "; Max-Age=3600; Path=/"});
    return reply;
  });
  const std::string home = std::getenv("HOME");
  auto folders = [&](const std::string& name) {
    return web_folders{home + "/" + name + "/data", home + "/" + name + "/cache",
                       home + "/" + name + "/cookies/cookies.sqlite"};
  };
  auto a = std::make_shared<web_session>(folders("a"));
  auto b = std::make_shared<web_session>(folders("b"));
  auto va = make_view(platform::utf8_to_wide(s.origin.url("/login?user=alice")), a);
  auto vb = make_view(platform::utf8_to_wide(s.origin.url("/login?user=bob")), b);
  // Both views report to the same event list, so two completed documents mean one from each, in
  // either order.
  ASSERT_TRUE(wait_documents(2));
  EXPECT_EQ(va->run_script_wait(L"document.cookie", L"javascript").value, L"acct=alice");
  EXPECT_EQ(vb->run_script_wait(L"document.cookie", L"javascript").value, L"acct=bob");
}

TEST_F(web_view_test, environment_proxy_variables_do_not_reroute_the_view) {
  site s;
  s.page("/index.html", html(kPage));
  const std::string proxy_url = "http://127.0.0.1:" + std::to_string(s.proxy.port());
  // The variables are set before the view is made, so they would be there for its first request.
  // SetUp has cleared the session proxy, so a request at the proxy could come only from them.
  setenv("http_proxy", proxy_url.c_str(), 1);
  setenv("HTTP_PROXY", proxy_url.c_str(), 1);
  setenv("all_proxy", proxy_url.c_str(), 1);
  auto v = make_view(platform::utf8_to_wide(s.origin.url("/index.html")));
  ASSERT_TRUE(wait_documents(1));
  EXPECT_EQ(s.origin.hits("/index.html"), 1u);
  EXPECT_TRUE(s.proxy.requests().empty());
  // The environment belongs to the whole process and would otherwise carry over to tests that run
  // later in it.
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");
  unsetenv("all_proxy");
}

TEST_F(web_view_test, destroying_the_host_twice_is_harmless_and_a_gone_view_answers_errors) {
  site s;
  s.page("/index.html", html(kPage));
  auto v = make_view(platform::utf8_to_wide(s.origin.url("/index.html")));
  ASSERT_TRUE(wait_documents(1));
  // The handle is kept because the check after the destruction needs the old value.
  const ui::hwnd host = v->hwnd();
  EXPECT_TRUE(ui::is_window(host));
  v->destroy_window();
  // The second call finds the window already gone and must do nothing. The view object itself
  // still exists; just its window has ended.
  v->destroy_window();
  EXPECT_FALSE(ui::is_window(host));
  EXPECT_FALSE(v->run_script_wait(L"1", L"javascript").ok);
  // Nothing is checked afterwards: the test passes if the call returns without a crash.
  v->navigate2(L"http://127.0.0.1:1/");
}

TEST(external_script, names_are_escaped_as_script_strings) {
  EXPECT_EQ(script_string_literal(L"a\"b\\c</script>中"), "\"a\\u0022b\\u005cc\\u003c/script\\u003e\\u4e2d\"");
  // The names become an array literal and the key follows as the next argument. The quote inside
  // x"y is escaped, so it can't end its string.
  const std::string update = external_names_update({L"cmd", L"x\"y"}, "k1");
  EXPECT_NE(update.find("[\"cmd\",\"x\\u0022y\"], \"k1\""), std::string::npos) << update;
}

}  // namespace
