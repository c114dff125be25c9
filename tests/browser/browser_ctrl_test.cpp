// The page controller base over a real WebKit view on the private X server.
#include "browser/browser_ctrl.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/text.h"
#include "platform/ui/window.h"
#include "platform/webctl/web_session.h"
#include "tests/platform/ui/gui_test.h"
#include "tests/support/http_test_server.h"

using test_support::http_reply;
using test_support::http_test_server;
namespace ui = platform::ui;
namespace gfx = platform::gfx;

namespace {

// Max-Age makes uin a persistent cookie. A session cookie has no need to reach the disk, and the
// first test waits for cookies.sqlite to appear in the account's folder.
http_reply page() {
  http_reply r = http_reply::text(200, "<!doctype html><html><body>start</body></html>");
  r.headers.push_back({"Content-Type", "text/html"});
  r.headers.push_back({"Set-Cookie", "uin=o12345; Max-Age=3600; Path=/"});
  return r;
}

// Counts what the base calls and when, so the tests can check the order within create() and
// close(). The address and the proxy come from the test, and start_catch() sets the proxy at the
// point where the base asks for it.
class test_ctrl : public orvia::browser_ctrl {
 public:
  test_ctrl(orvia::ie_folder_paths folders, std::wstring url, std::string proxy)
      : browser_ctrl(std::move(folders)), url_(std::move(url)), proxy_(std::move(proxy)) {}

  void start_catch() override {
    // Noted before the proxy is set. A control that already existed here could have begun loading
    // without the proxy.
    control_at_start = ie_.control() != nullptr;
    platform::webctl::set_session_proxy(proxy_);
  }
  void stop() override { ++stops; }
  std::wstring start_url() override {
    ++start_url_calls;
    return url_;
  }
  void bind_events() override {
    ie_.before_navigate.connect([this](cube_ui::cube_ie* b, VARIANT* u) { on_before_navigate(b, u); });
    ie_.document_complete.connect([this](cube_ui::cube_ie* b, VARIANT* u) { on_document_complete(b, u); });
  }
  void on_document_complete(cube_ui::cube_ie* browser, VARIANT*) override {
    // Each completed document gets a link of its own, so the command has to be registered again
    // every time; a registration on the previous link goes away with it.
    doc_ = cube_ui::make_doc_cooperate(*browser);
    doc_->reg_cmd(L"list_accounts", [this](std::vector<std::wstring>*) { ++commands; });
    ++documents;
  }

  // Starts as true, so EXPECT_FALSE in the first test also fails when start_catch() was not called
  // at all.
  bool control_at_start = true;
  int stops = 0;
  int start_url_calls = 0;
  int documents = 0;
  int commands = 0;

 private:
  std::wstring url_;
  std::string proxy_;
};

// A controller that sets no folders and captures nothing (the account
// manager's kind).
class quiet_ctrl : public test_ctrl {
 public:
  using test_ctrl::test_ctrl;
  // With nothing done here the proxy address given to the constructor stays unused, which the test
  // sees as an empty request list at proxy_.
  void start() override {}
};

class browser_ctrl_test : public gui_test::fixture {
 protected:
  void SetUp() override {
    gui_test::fixture::SetUp();
    ui::window_options options;
    options.title = L"Tarvin";
    options.bounds = gfx::rect::from_size(0, 0, 700, 500);
    parent_ = ui::create_window(options);
    ASSERT_NE(parent_, 0u);
    gui_test::show_and_wait(parent_);
    origin_.route("/start.html", page());
    // A proxy is asked with the absolute address and an origin server with the path alone, so the
    // same page is routed under both forms. Whichever server recorded the request shows which way
    // it went.
    proxy_.route(origin_.url("/start.html"), page());
    home_ = std::getenv("HOME");
  }
  void TearDown() override {
    if (ui::is_window(parent_)) ui::destroy_window(parent_);
  }
  // Every test passes another name, so cookies and cache of one case can't satisfy the checks of
  // another.
  orvia::ie_folder_paths account(const std::string& name) {
    const std::wstring root = platform::utf8_to_wide(home_ + "/accounts/" + name);
    return {root + L"/Cookies", root + L"/Cache", root + L"/Flash"};
  }
  std::wstring start() const { return platform::utf8_to_wide(origin_.url("/start.html")); }
  std::string proxy_address() const { return "127.0.0.1:" + std::to_string(proxy_.port()); }

  http_test_server origin_;
  http_test_server proxy_;
  ui::hwnd parent_ = 0;
  std::string home_;
};

TEST_F(browser_ctrl_test, the_start_page_already_goes_through_the_proxy_and_the_account_folders) {
  test_ctrl ctrl(account("12345"), start(), proxy_address());
  ASSERT_TRUE(ctrl.create(parent_, gfx::rect{0, 0, 700, 500}));
  EXPECT_FALSE(ctrl.control_at_start);
  // create() asks for the address twice, so an override of start_url() has to bear repeated calls.
  EXPECT_EQ(ctrl.start_url_calls, 2);
  ASSERT_TRUE(gui_test::pump_until([&] { return ctrl.documents >= 1; }, 60000));
  ASSERT_FALSE(proxy_.requests().empty());
  EXPECT_EQ(proxy_.requests().front().target, origin_.url("/start.html"));
  // The opening ordered by the host's text was replaced by Navigate2.
  EXPECT_EQ(proxy_.hits(origin_.url("/start.html")), 1u);
  // The origin could have served the page too, so an empty list proves that no request went round
  // the proxy.
  EXPECT_TRUE(origin_.requests().empty());
  const std::string cookie_file = home_ + "/accounts/12345/Cookies/cookies.sqlite";
  // The cookie store is written some time after the page has loaded, so the file is waited for,
  // not checked at once.
  EXPECT_TRUE(gui_test::pump_until([&] { return access(cookie_file.c_str(), F_OK) == 0; }, 60000)) << cookie_file;
  EXPECT_EQ(platform::webctl::web_session::process_session()->folders().cache_dir, home_ + "/accounts/12345/Cache");
}

TEST_F(browser_ctrl_test, page_commands_of_the_completed_document_answer_ok) {
  test_ctrl ctrl(account("1"), start(), proxy_address());
  ASSERT_TRUE(ctrl.create(parent_, gfx::rect{0, 0, 700, 500}));
  ASSERT_TRUE(gui_test::pump_until([&] { return ctrl.documents >= 1; }, 60000));
  auto* view = ctrl.ie().control();
  EXPECT_EQ(view->run_script_wait(L"window.external.list_accounts()", L"javascript").value, L"OK");
  // This only reads the property and doesn't call it, so the count expected below stays at 1.
  EXPECT_EQ(view->run_script_wait(L"window.external.list_accounts ? 'yes' : 'no'", L"javascript").value, L"yes");
  ASSERT_TRUE(gui_test::pump_until([&] { return ctrl.commands >= 1; }));
  // The extra 300 ms give a second, unwanted run of the handler time to show up before the exact
  // count is checked.
  gui_test::pump_for(300);
  EXPECT_EQ(ctrl.commands, 1);
}

TEST_F(browser_ctrl_test, a_controller_whose_start_does_nothing_still_creates_and_navigates) {
  // The proxy belongs to the session of the process, so the address set by an earlier test would
  // otherwise still apply here.
  platform::webctl::set_session_proxy("");
  quiet_ctrl ctrl(account("main"), start(), proxy_address());
  ASSERT_TRUE(ctrl.create(parent_, gfx::rect{0, 0, 700, 500}));
  ASSERT_TRUE(gui_test::pump_until([&] { return ctrl.documents >= 1; }, 60000));
  EXPECT_EQ(origin_.hits("/start.html"), 1u);
  EXPECT_TRUE(proxy_.requests().empty());
}

TEST_F(browser_ctrl_test, close_twice_destroys_the_window_once_and_stops_twice) {
  test_ctrl ctrl(account("2"), start(), proxy_address());
  ASSERT_TRUE(ctrl.create(parent_, gfx::rect{0, 0, 700, 500}));
  const ui::hwnd host = ctrl.ie().hwnd();
  ASSERT_TRUE(ui::is_window(host));
  EXPECT_EQ(ctrl.close(), 1);
  EXPECT_FALSE(ui::is_window(host));
  EXPECT_EQ(ctrl.close(), 1);
  EXPECT_EQ(ctrl.stops, 2);
  // After close() the controller still takes a navigation call and answers 1, though its window is
  // gone.
  EXPECT_EQ(ctrl.navigate_url(start()), 1);
}

}  // namespace
