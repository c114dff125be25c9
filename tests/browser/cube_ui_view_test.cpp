// The web-control kit over a real WebKit view on the private X server.
#include <gtk/gtk.h>

#include <boost/exception/get_error_info.hpp>
#include <string>
#include <vector>

#include "browser/cube_ui/cube_ie.h"
#include "browser/cube_ui/html_doc_cooperate.h"
#include "common/orvia_err.h"
#include "platform/text.h"
#include "platform/ui/window.h"
#include "platform/webctl/web_session.h"
#include "tests/platform/ui/gui_test.h"
#include "tests/support/http_test_server.h"

// Xlib last: its macros clash with GoogleTest's names.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

using cube_ui::cube_ie;
using cube_ui::html_doc_cooperate;
using test_support::http_reply;
using test_support::http_test_server;
namespace ui = platform::ui;
namespace gfx = platform::gfx;

namespace {

// js_callback joins its arguments with '|' and leaves them in window.__got, where a test can read
// them back with eval().
const char kPage[] = R"(<!doctype html><html><head><meta charset="utf-8">
<script>
function js_callback(cmd, status, data) { window.__got = [cmd, status, data].join('|'); }
</script></head><body style="height:400px">page</body></html>)";

http_reply html(const std::string& body) {
  http_reply r = http_reply::text(200, body);
  r.headers.push_back({"Content-Type", "text/html; charset=utf-8"});
  return r;
}

std::wstring wide(const std::string& s) { return platform::utf8_to_wide(s); }

class cube_ie_test : public gui_test::fixture {
 protected:
  void SetUp() override {
    gui_test::fixture::SetUp();
    // The proxy setting outlives a test, and
    // exec_script_injects_a_script_src_that_loads_through_the_proxy sets one. Without this reset,
    // later tests would ask a server that no longer exists.
    platform::webctl::set_session_proxy("");
    ui::window_options options;
    options.title = L"cube_ie test";
    options.bounds = gfx::rect::from_size(100, 100, 600, 400);
    parent_ = ui::create_window(options);
    ASSERT_NE(parent_, 0u);
    gui_test::show_and_wait(parent_);
    origin_.route("/index.html", html(kPage));
  }
  void TearDown() override {
    // The link was made from ie_, so it's released before the control's window goes, and the
    // parent window goes last. A test may already have destroyed the host, which destroy_window()
    // allows.
    link_.reset();
    ie_.destroy_window();
    if (ui::is_window(parent_)) ui::destroy_window(parent_);
  }

  // The controller's order: host with the URL text, silent, slots bound,
  // then navigate; each completed document gets a new link with "cmd".
  void open(const std::string& path, bool extend = true) {
    const std::wstring url = wide(origin_.url(path));
    ASSERT_TRUE(ie_.create(parent_, gfx::rect::from_size(0, 0, 600, 400), url));
    ie_.put_silent(true);
    ie_.document_complete.connect([this, extend](cube_ie* browser, VARIANT*) {
      // With extend the link comes from make_doc_cooperate(); without it, the link gets the plain
      // op_support_plugin. The two context menu tests rely on this difference.
      link_ = extend ? cube_ui::make_doc_cooperate(*browser)
                     : std::make_shared<html_doc_cooperate>(*browser, new cube_ui::op_support_plugin());
      link_->reg_cmd(L"cmd", [this](std::vector<std::wstring>* args) { calls_.push_back(*args); });
      ++documents_;
    });
    ie_.navigate2(url);
    // Returns only after the first document has completed, so link_ is set and "cmd" is registered
    // when a test goes on.
    ASSERT_TRUE(gui_test::pump_until([&] { return documents_ >= 1; }, 60000));
  }
  std::wstring eval(const std::wstring& code) { return ie_.control()->run_script_wait(code, L"javascript").value; }

  http_test_server origin_;
  ui::hwnd parent_ = 0;
  cube_ie ie_;
  std::shared_ptr<html_doc_cooperate> link_;
  std::vector<std::vector<std::wstring>> calls_;
  int documents_ = 0;
};

TEST_F(cube_ie_test, page_command_runs_its_handler_with_the_arguments_and_answers_ok) {
  open("/index.html");
  EXPECT_EQ(eval(L"String(window.external.cmd('a', 'b'))"), L"OK");
  // A name that was not registered throws in the page, so a script can tell a missing command from
  // one that answered.
  EXPECT_EQ(eval(L"try { window.external.nope(); 'no' } catch (e) { 'threw' }"), L"threw");
  // The test doesn't count on the handler having run when the script gets its answer, so it pumps
  // events until the call arrives, then a little longer to catch a double run.
  ASSERT_TRUE(gui_test::pump_until([&] { return !calls_.empty(); }));
  gui_test::pump_for(200);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0], (std::vector<std::wstring>{L"a", L"b"}));
  // Numbers and booleans arrive as their script text; objects are refused.
  eval(L"window.external.cmd(7, false); window.external.cmd({}); 1");
  ASSERT_TRUE(gui_test::pump_until([&] { return calls_.size() >= 2; }));
  gui_test::pump_for(300);
  // The script made two calls but only one was added to the earlier one: the call with an object
  // did not reach the handler, even after the extra wait.
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[1], (std::vector<std::wstring>{L"7", L"false"}));
}

TEST_F(cube_ie_test, invoid_js_reaches_the_page_function_with_its_arguments_in_order) {
  open("/index.html");
  std::vector<std::wstring> args{L"list_accounts", L"true", L"[{\"n\":\"中\"}]"};
  link_->invoid_js(L"js_callback", &args);
  // The third argument arrives as text, with its quotes and the Chinese character intact. Had it
  // been parsed on the way, the join would show [object Object].
  EXPECT_EQ(eval(L"window.__got"), L"list_accounts|true|[{\"n\":\"中\"}]");
  try {
    link_->invoid_js(L"missing_function", &args);
    FAIL() << "no error";
  } catch (const orvia::logic_err& e) {
    EXPECT_STREQ(e.msg(), L"invoid_js error!");
    // The assertion ends the test on a missing tag, before the next line dereferences the pointer.
    ASSERT_NE(boost::get_error_info<orvia::tag_line>(e), nullptr);
    EXPECT_EQ(*boost::get_error_info<orvia::tag_line>(e), 28);
    EXPECT_EQ(*boost::get_error_info<orvia::tag_function>(e), "cube_ui::html_doc_cooperate::invoid_js");
  }
}

TEST_F(cube_ie_test, exec_script_injects_a_script_src_that_loads_through_the_proxy) {
  http_test_server proxy;
  origin_.route("/index.html", html(kPage));
  // The proxy serves the page and the script under absolute addresses. The script has no route at
  // the origin, so it can load only through the proxy.
  proxy.route(origin_.url("/index.html"), html(kPage));
  http_reply js = http_reply::text(200, "window.external.cmd('loaded');");
  js.headers.push_back({"Content-Type", "application/javascript"});
  proxy.route(origin_.url("/injected.js"), js);
  // Has to come after SetUp(), which clears the proxy, and before open(), so that the page itself
  // takes this way too.
  platform::webctl::set_session_proxy("127.0.0.1:" + std::to_string(proxy.port()));
  open("/index.html");
  link_->exec_script(L"var s = document.createElement('script'); s.src = '/injected.js'; document.head.appendChild(s);",
                     L"javascript");
  // exec_script() only adds the script element; its source loads later, so the command it sends
  // must be waited for.
  ASSERT_TRUE(gui_test::pump_until([&] { return !calls_.empty(); }));
  EXPECT_EQ(calls_[0], std::vector<std::wstring>{L"loaded"});
  EXPECT_EQ(proxy.hits(origin_.url("/injected.js")), 1u);
  EXPECT_TRUE(origin_.requests().empty());
  EXPECT_THROW(link_->exec_script(L"throw new Error('x')", L"javascript"), orvia::orvia_err);
}

TEST_F(cube_ie_test, alert_shows_a_box_captioned_max_say) {
  open("/index.html");
  // Static because the timer callback may not capture anything: only a lambda without captures
  // converts to the function pointer GTK wants. It's cleared so that a repeated run doesn't see
  // the old title.
  static std::string title;
  title.clear();
  // The timer is set before the alert, since eval() below does not return while the box is open.
  // The callback then runs from the event loop that serves the box, notes its title and closes it
  // with Return.
  g_timeout_add(
      700,
      [](gpointer) -> gboolean {
        GList* tops = gtk_window_list_toplevels();
        for (GList* at = tops; at; at = at->next) {
          if (GTK_IS_MESSAGE_DIALOG(at->data) && gtk_widget_get_visible(GTK_WIDGET(at->data))) {
            title = gtk_window_get_title(GTK_WINDOW(at->data));
          }
        }
        // Frees only the list; the windows in it still belong to GTK.
        g_list_free(tops);
        gui_test::pointer_to(640, 512);
        gui_test::tap_key(XK_Return);
        // Makes the timer fire once, so no further Return key is sent into later tests.
        return G_SOURCE_REMOVE;
      },
      nullptr);
  // The value 'closed' is reached only when alert() has returned, so it also proves that the box
  // was dismissed.
  EXPECT_EQ(eval(L"alert('收获完成'); 'closed'"), L"closed");
  EXPECT_EQ(title, "max say:");
}

// Looks for a mapped toplevel of the popup type, which is how GTK shows menus. Ordinary windows
// such as the test's parent are of another type and don't count.
bool menu_shown() {
  bool shown = false;
  GList* tops = gtk_window_list_toplevels();
  for (GList* at = tops; at; at = at->next) {
    if (gtk_widget_get_mapped(GTK_WIDGET(at->data)) &&
        gtk_window_get_window_type(GTK_WINDOW(at->data)) == GTK_WINDOW_POPUP) {
      shown = true;
    }
  }
  g_list_free(tops);
  return shown;
}

void right_click_at(int x, int y) {
  gui_test::pointer_to(x, y);
  // Button 3 through XTest, as a person's right click.
  Display* d = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  XTestFakeButtonEvent(d, 3, True, CurrentTime);
  XTestFakeButtonEvent(d, 3, False, CurrentTime);
  // Xlib buffers requests, so without the flush the click could stay in the buffer while the test
  // already waits for its effect.
  XFlush(d);
}

TEST_F(cube_ie_test, the_farm_page_gets_no_context_menu) {
  open("/index.html", true);
  right_click_at(300, 300);
  // Absence can't be waited for, so the test allows 800 ms. The next test makes the same click
  // with the plain handler and does get a menu, which shows that the click reaches the page.
  gui_test::pump_for(800);
  EXPECT_FALSE(menu_shown());
}

TEST_F(cube_ie_test, the_base_handler_leaves_the_context_menu_to_the_control) {
  open("/index.html", false);
  right_click_at(300, 300);
  EXPECT_TRUE(gui_test::pump_until(menu_shown, 30000));
  // Closes the menu, so that it isn't still open when TearDown() destroys the windows.
  gui_test::tap_key(XK_Escape);
}

TEST_F(cube_ie_test, a_throwing_event_slot_is_caught_at_the_event_sink) {
  int thrown = 0;
  // Connected before open(), so it throws during the first navigation. That documents_ still
  // reaches 1 shows that later events are delivered after the exception.
  ie_.navigate_complete.connect([&thrown](cube_ie*, VARIANT*) {
    ++thrown;
    throw orvia::run_err(L"slot failed");
  });
  open("/index.html");
  EXPECT_EQ(thrown, 1);
  EXPECT_EQ(documents_, 1);
}

TEST_F(cube_ie_test, destroying_the_host_twice_is_harmless) {
  open("/index.html");
  const ui::hwnd host = ie_.hwnd();
  ASSERT_TRUE(ui::is_window(host));
  ie_.destroy_window();
  ie_.destroy_window();
  EXPECT_FALSE(ui::is_window(host));
  EXPECT_FALSE(ie_.is_window());
  EXPECT_EQ(ie_.navigate2(L"http://127.0.0.1:1/"), E_FAIL);
  std::vector<std::wstring> none;
  // link_ is still held although its control is gone; the call must then throw and not use the
  // destroyed control.
  EXPECT_THROW(link_->invoid_js(L"js_callback", &none), orvia::run_err);
}

}  // namespace
