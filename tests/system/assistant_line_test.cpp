// The assistant line as a person installs and runs it: the launcher of a
// staged tree opens its account-manager tab; an account is added there with
// the keyboard and opened; its farm tab's browser loads the fake game's login
// page through its own proxy, whose capture fills farm.db; Esc closes the
// launcher with its tabs (exit code 2).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "platform/process_control.h"
#include "platform/settings.h"
#include "tests/browser/fake_game.h"
#include "tests/browser/tarvin_fixture.h"
#include "tests/launcher/launcher_test_kit.h"
#include "tests/platform/ui/gui_test.h"
#include "tests/system/staged_tree.h"

// Xlib last: its macros (Bool, None) would break the test framework's
// headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;

// Rows of `table` in the SQLite file `path`; -1 when it cannot be read.
int rows_of(const std::string& path, const std::string& table) {
  sqlite3* db = nullptr;
  int rows = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* count = nullptr;
    if (sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM " + table).c_str(), -1, &count, nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
      rows = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
  }
  sqlite3_close(db);
  return rows;
}

// The first file named `name` below `folder`; "" when there is none.
std::string find_file(const std::string& folder, const std::string& name) {
  if (!fs::exists(folder)) return "";
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().filename() == name) return entry.path().string();
  return "";
}

// Types `text` (digits and lower-case letters) as a keyboard would.
void type_text(const std::string& text) {
  for (char c : text) gui_test::tap_key(static_cast<unsigned long>(c));
}

// `modifier`+`keysym` (Shift+Tab, Ctrl+A), through XTest.
void tap_with(unsigned long modifier, unsigned long keysym) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const KeyCode held = XKeysymToKeycode(d, modifier), key = XKeysymToKeycode(d, keysym);
  XTestFakeKeyEvent(d, held, True, CurrentTime);
  XTestFakeKeyEvent(d, key, True, CurrentTime);
  XTestFakeKeyEvent(d, key, False, CurrentTime);
  XTestFakeKeyEvent(d, held, False, CurrentTime);
  XSync(d, False);
  XCloseDisplay(d);
  gui_test::pump_for(50);
}

// Fills the focused field with `text` (what it held is replaced), then
// goes on to the next one with Tab.
void fill_field(const std::string& text) {
  tap_with(XK_Control_L, XK_a);
  type_text(text);
  gui_test::tap_key(XK_Tab);
}

// The wrapper script of the fake game: what the game page does once it is
// logged in, here asking the game host for the friend list as the game does
// (a form POST to its CGI).
std::string wrapper_script(const std::string& friend_list_url) {
  return "(function () {\n"
         "  var x = new XMLHttpRequest();\n"
         "  x.open('POST', '" +
         friend_list_url +
         "');\n"
         "  x.setRequestHeader('Content-Type', 'application/x-www-form-urlencoded');\n"
         "  x.send('refresh=1');\n"
         "})();\n";
}

class assistant_line : public gui_test::fixture {
 protected:
  void SetUp() override {
    gui_test::fixture::SetUp();
    ::unsetenv("LD_LIBRARY_PATH");
    ::unsetenv("VELMORA_SPACE");
    game.login.route("/cgi-bin/login", browser_test::login_page());
    test_support::http_reply script = test_support::http_reply::text(
        200, wrapper_script(game.game.url("/cgi-bin/cgi_farm_getFriendList?mod=friend&refresh=1")));
    script.headers.push_back({"Content-Type", "application/javascript"});
    game.web.route("/wrapper.js", script);
    game.game.route("/cgi-bin/cgi_farm_getFriendList",
                    test_support::http_reply::text(200, test_support::read_file(FRIEND_LIST_REPLY)));
    ::setenv(platform::setting_variable("login_page_url").c_str(), game.login.url("/cgi-bin/login").c_str(), 1);
    ::setenv(platform::setting_variable("wrapper_script_url").c_str(), game.web.url("/wrapper.js").c_str(), 1);
    // The game host as the rules see it in request targets: host and port.
    ::setenv(platform::setting_variable("qzone_game_host").c_str(),
             ("127.0.0.4:" + std::to_string(game.game.port())).c_str(), 1);
    fs::create_directories(platform::wide_to_utf8(platform::templates_folder()));
  }
  void TearDown() override {
    for (const char* program : {"/Kestin", "/Tarvin"})
      for (long pid : platform::processes_of_program(stage.bin() + program)) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }
  std::string data_home() const { return platform::native_path(platform::common_appdata_folder() + L"/velmora"); }
  int browsers_running() const {
    return static_cast<int>(platform::processes_of_program(stage.bin() + "/Tarvin").size());
  }

  system_test::staged_tree stage;
  browser_test::fake_game game;
};

TEST_F(assistant_line, an_added_account_opens_a_farm_tab_that_fills_farm_db_and_esc_closes_all) {
  ASSERT_EQ(stage.install_failure(), "");
  launcher_test::launcher_process launcher(stage.bin() + "/Kestin");
  ASSERT_NE(launcher_test::launcher_window(launcher.pid(), 30000), 0u) << launcher_test::launcher_log();
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  platform::gfx::rect place;
  // Its window is on the screen a moment after it is registered.
  ASSERT_TRUE(
      launcher_test::wait_until([&] { return launcher_test::find_x_window(display, "Tarvin", &place) != 0; }, 60000));
  XCloseDisplay(display);
  // The account-manager tab: one browser, its page shown in the tab area.
  ASSERT_TRUE(launcher_test::wait_until([&] { return browsers_running() == 1; }, 30000));

  // The page of the account-manager tab, below the tab strip: a click on its
  // empty lower part puts the keyboard at the start of the page, so Tab
  // reaches its first field or button.
  const auto to_page_start = [&] {
    gui_test::click_at(place.left + 400, place.top + 400);
    gui_test::tap_key(XK_Tab);
  };
  const auto stored_accounts = [&] {
    const std::string file = find_file(data_home(), "qqfarm_accounts.json");
    return file.empty() ? std::string() : test_support::read_file(file);
  };

  // Add an account with the page's form, as a person does: QQ, password,
  // name, then Return. The page may still be loading: try again until the
  // accounts file holds it.
  bool added = false;
  for (int attempt = 0; attempt < 10 && !added; ++attempt) {
    gui_test::pump_for(1000);
    to_page_start();
    fill_field("12345");
    fill_field("secret");
    tap_with(XK_Control_L, XK_a);
    type_text("abc");
    gui_test::tap_key(XK_Return);
    added = launcher_test::wait_until([&] { return stored_accounts().find("12345") != std::string::npos; }, 15000);
  }
  ASSERT_TRUE(added) << launcher_test::launcher_log();
  EXPECT_EQ(stored_accounts().find("secret"), std::string::npos) << "the password is stored enciphered";

  // Open it: the page lists it with its "打开" button, the first button of
  // the page.
  bool opened = false;
  for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
    gui_test::pump_for(1000);
    to_page_start();
    gui_test::tap_key(XK_Return);
    opened = launcher_test::wait_until([&] { return browsers_running() == 2; }, 20000);
  }
  ASSERT_TRUE(opened) << launcher_test::launcher_log();

  // The farm tab loads the login page through its own proxy; the wrapper's
  // friend-list exchange is captured into the account's farm.db.
  EXPECT_TRUE(launcher_test::wait_until([&] { return game.login.hits("/cgi-bin/login") >= 1; }, 30000));
  EXPECT_TRUE(launcher_test::wait_until([&] { return game.web.hits("/wrapper.js") >= 1; }, 30000));
  EXPECT_TRUE(launcher_test::wait_until([&] { return game.game.hits("/cgi-bin/cgi_farm_getFriendList") >= 1; }, 30000));
  std::string farm_db;
  EXPECT_TRUE(launcher_test::wait_until(
      [&] {
        farm_db = find_file(data_home(), "farm.db");
        return !farm_db.empty() && rows_of(farm_db, "friend_info") == 3;
      },
      30000))
      << farm_db << " rows " << (farm_db.empty() ? -1 : rows_of(farm_db, "friend_info"));
  EXPECT_NE(farm_db.find("12345"), std::string::npos) << farm_db;
  const std::string shot = gui_test::save_shot(gui_test::screenshot(), "assistant_line_farm_tab");

  // Esc closes the launcher with both tabs; it ends with 2.
  // Esc with the pointer over the tab strip: the keyboard follows the
  // pointer (no window manager), and over a page the page would take it.
  gui_test::pointer_to(place.left + place.width() / 2, place.top + 15);
  gui_test::pointer_to(place.left + place.width() / 2 + 10, place.top + 16);
  gui_test::tap_key(XK_Escape);
  int code = -1;
  ASSERT_TRUE(launcher.wait_exit(30000, &code)) << shot;
  EXPECT_EQ(code, 2);
  EXPECT_TRUE(launcher_test::wait_until([&] { return browsers_running() == 0; }, 60000));
  EXPECT_EQ(browser_test::integrity_of(farm_db), "ok");
}

}  // namespace
