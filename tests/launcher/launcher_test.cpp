// The launcher as a real process on a private X server: its window, its
// single instance, its tabs and browser children (the stand-in), the
// reminders and the clean-up dialog, driven with real input.
#include <X11/Xlib.h>
#include <X11/keysym.h>
// Xlib's None and Bool would hide GoogleTest's own.
#undef None
#undef Bool
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/paths.h"
#include "platform/text.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/window.h"
#include "platform/winmsg/copy_data_text.h"
#include "platform/winmsg/window_messages.h"
#include "tests/launcher/launcher_test_kit.h"
#include "tests/launcher/standin_faces.h"
#include "tests/platform/ui/gui_test.h"

using namespace launcher_test;
namespace ui = platform::ui;

namespace {

class launcher : public gui_test::fixture {};

const gfx::colour kFace = gfx::rgb(49, 168, 236);

TEST_F(launcher, window_titled_tarvin_at_the_designed_rectangle_on_1280x1024_with_the_account_manager_placed) {
  install where;
  launcher_process kestin(where);
  const platform::HWND window = launcher_window(kestin.pid());
  ASSERT_NE(window, 0u) << launcher_log();
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  gfx::rect place;
  ASSERT_TRUE(wait_until([&] { return find_x_window(d, "Tarvin", &place) != 0; }, 60000));
  EXPECT_EQ(place, gfx::rect::from_size(163, 170, 954, 684));
  XCloseDisplay(d);
  // The account manager's child reports and is placed inside the frame.
  std::map<long, std::vector<std::string>> logs;
  ASSERT_TRUE(wait_until(
      [&] {
        logs = child_logs(where);
        return logs.size() == 1 && has_line(logs.begin()->second, "show");
      },
      60000))
      << launcher_log();
  const auto& lines = logs.begin()->second;
  EXPECT_EQ(lines.front(),
            "account { \"isp\":\"velmora\",\"game\":\"main\",\"service\":\"default\",\"username\":\"tarvin\","
            "\"nickname\":\"tarvin\",\"password\":\"\" }");
  EXPECT_TRUE(has_line(lines, "place 3 33 948 648"));
  gfx::image shot;
  const gfx::colour manager = standin_face("tarvin");
  ASSERT_TRUE(wait_until(
      [&] {
        shot = gui_test::screenshot();
        return shot.pixel(163 + 3 + 500, 170 + 33 + 300) == manager;
      },
      60000));
  gui_test::save_shot(shot, "launcher_account_manager");
  EXPECT_EQ(shot.pixel(163 + 3, 170 + 33), manager);
  EXPECT_EQ(shot.pixel(163 + 950, 170 + 680), manager);
  EXPECT_EQ(shot.pixel(163 + 1, 170 + 300), gfx::rgb(94, 218, 246));
  EXPECT_EQ(shot.pixel(163 + 600, 170 + 20), kFace);

  // The launcher's own log set-up and the architect's: each line once, with
  // one prefix, in the Templates folder and in the assistant's logs folder.
  const std::regex opened(R"(  \d{4}-\d\d-\d\d \d\d:\d\d:\d\d  \d+\[info : kestin::CMainDlg::open_browser_tab\] : )"
                          R"(tab 1000 opened, child process \d+)");
  const std::string logs_folder_log = test_support::read_file(
      platform::wide_to_utf8(platform::common_appdata_folder()) + "/velmora/logs/kestin_main.log");
  for (const std::string& log : {launcher_log(), logs_folder_log}) {
    EXPECT_EQ(count_lines_with(log, "tab 1000 opened"), 1) << log;
    std::istringstream in(log);
    std::string line;
    bool matched = false;
    while (std::getline(in, line)) matched = matched || std::regex_match(line, opened);
    EXPECT_TRUE(matched) << log;
  }
  EXPECT_EQ(count_lines_with(launcher_log(), "KESTIN START"), 1);
}

// The last "show" or "hide" a stand-in saw.
std::string last_shown_or_hidden(const std::vector<std::string>& lines) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (*it == "show" || *it == "hide") return *it;
  }
  return "";
}

TEST_F(launcher, screen_800x600_with_a_30_pixel_bar_starts_at_the_origin_and_is_pulled_back_into_the_work_area) {
  x_server small(800, 600);
  ASSERT_FALSE(small.display_name().empty());
  Display* d = XOpenDisplay(small.display_name().c_str());
  ASSERT_NE(d, nullptr);
  set_work_area(d, gfx::rect::from_size(0, 0, 800, 570));
  install where;
  launcher_process kestin(where, {"DISPLAY=" + small.display_name()});
  gfx::rect place;
  unsigned long window = 0;
  const bool shown = wait_until([&] { return (window = find_x_window(d, "Tarvin", &place)) != 0; }, 60000);
  ASSERT_TRUE(shown) << launcher_log();
  EXPECT_EQ(place, gfx::rect::from_size(0, 0, 800, 570));
  // The child is placed in the frame of the smaller window.
  EXPECT_TRUE(wait_child(where, "tarvin", "place 3 33 794 534").window) << launcher_log();

  // Made taller than the work area: pulled back to its bottom.
  XMoveResizeWindow(d, window, 0, 0, 800, 600);
  XSync(d, False);
  ASSERT_TRUE(wait_until(
      [&] {
        find_x_window(d, "Tarvin", &place);
        return place.height() == 570;
      },
      60000))
      << place.height() << launcher_log();
  EXPECT_EQ(place, gfx::rect::from_size(0, 0, 800, 570));
  XCloseDisplay(d);
}

TEST_F(launcher, browser_program_missing_shows_the_designed_box_and_the_tab_stays_without_child) {
  install where("");
  launcher_process kestin(where);
  EXPECT_TRUE(answer_box("Velmora提醒")) << launcher_log();
  const platform::HWND window = launcher_window(kestin.pid());
  ASSERT_NE(window, 0u);
  EXPECT_EQ(count_lines_with(launcher_log(), "tab 1000 opened without its child"), 1) << launcher_log();
  // The launcher carries on: it still shows reminders and ends on Esc.
  EXPECT_EQ(send_text(window, 200, L"还在"), 1);
  key_in_launcher(XK_Escape);
  int code = -1;
  ASSERT_TRUE(kestin.wait_exit(60000, &code)) << launcher_log();
  EXPECT_EQ(code, 2);
}

TEST_F(launcher, second_launcher_exits_0_with_its_log_line_and_a_killed_one_leaves_the_way_free) {
  install where;
  launcher_process first(where);
  ASSERT_NE(launcher_window(first.pid()), 0u);
  launcher_process second(where);
  int code = -1;
  ASSERT_TRUE(second.wait_exit(60000, &code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(count_lines_with(launcher_log(), "velmora_kestin have runing !"), 1) << launcher_log();
  EXPECT_EQ(platform::hwnd_process_id(platform::find_window(L"Tarvin")), static_cast<std::uint32_t>(first.pid()));

  first.kill_now();
  launcher_process third(where);
  EXPECT_NE(launcher_window(third.pid()), 0u) << launcher_log();
  EXPECT_EQ(count_lines_with(launcher_log(), "KESTIN START"), 2);
}

TEST_F(launcher, escape_closes_every_child_and_ends_with_exit_code_2) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  ASSERT_TRUE(ask_new_tab(kestin.manager, farm_account("u1", "one")));
  ASSERT_TRUE(ask_new_tab(kestin.manager, farm_account("u2", "two")));
  // Both report and are placed; the last opened is the one shown.
  const child_info one = wait_child(kestin.where, "u1", "place 3 33 948 648");
  const child_info two = wait_child(kestin.where, "u2", "show");
  ASSERT_TRUE(one.window && two.window) << launcher_log();

  key_in_launcher(XK_Return);  // Enter does nothing
  gui_test::pump_for(200);
  EXPECT_TRUE(platform::is_window(kestin.window));
  key_in_launcher(XK_Escape);
  int code = -1;
  ASSERT_TRUE(kestin.process.wait_exit(60000, &code)) << launcher_log();
  EXPECT_EQ(code, 2);
  for (const char* user : {"tarvin", "u1", "u2"}) {
    const child_info child = find_child(kestin.where, user);
    EXPECT_TRUE(has_line(child.lines, "close")) << user;
    EXPECT_TRUE(wait_until([&] { return process_gone(child.pid); }, 60000)) << user;
  }
  EXPECT_EQ(count_lines_with(launcher_log(), "KESTIN END"), 1);
}

TEST_F(launcher, missing_templates_folder_is_made_for_the_launcher_logs) {
  install where;
  test_support::temp_folder home;
  // As in a fresh Linux home: no Templates folder yet.
  const std::string templates = home.path() + "/Templates";
  launcher_process kestin(where, {"VELMORA_TEMPLATES=" + templates});
  ASSERT_NE(launcher_window(kestin.pid()), 0u);
  EXPECT_TRUE(wait_until(
      [&] { return test_support::read_file(templates + "/kestin_main.log").find("KESTIN START") != std::string::npos; },
      60000));
  key_in_launcher(XK_Escape);
  int code = -1;
  ASSERT_TRUE(kestin.wait_exit(60000, &code)) << test_support::read_file(templates + "/kestin_main.log");
  EXPECT_EQ(code, 2);
}

TEST_F(launcher, tenth_tab_opens_at_width_954_and_the_eleventh_is_refused_with_the_designed_box) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  for (int i = 1; i <= 9; ++i) {
    ASSERT_TRUE(ask_new_tab(kestin.manager, farm_account("user" + std::to_string(i), "n" + std::to_string(i))));
  }
  ASSERT_TRUE(wait_until([&] { return child_logs(kestin.where).size() == 10; }, 60000));
  EXPECT_EQ(count_lines_with(launcher_log(), "opened, child process"), 10);
  // The eleventh: the box shows while the child's request waits for it.
  ask_new_tab(kestin.manager, farm_account("user10", "n10"), 300);
  EXPECT_TRUE(answer_box("提示"));
  ASSERT_TRUE(wait_until([] { return count_lines_with(launcher_log(), "tab refused: 10 tab(s)") == 1; }, 60000))
      << launcher_log();
  gui_test::pump_for(300);
  EXPECT_EQ(child_logs(kestin.where).size(), 10u);
  EXPECT_TRUE(platform::is_window(kestin.window));
}

TEST_F(launcher, new_item_request_opens_a_farm_tab_whose_child_gets_the_json_and_is_placed_in_the_frame) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  const std::wstring account = farm_account("farmer", "abc");
  ASSERT_TRUE(ask_new_tab(kestin.manager, account));
  const child_info farm = wait_child(kestin.where, "farmer", "show");
  ASSERT_NE(farm.window, 0u) << launcher_log();
  EXPECT_EQ(farm.lines[0], "account " + platform::wide_to_utf8(account));
  EXPECT_TRUE(has_line(farm.lines, "place 3 33 948 648"));
  EXPECT_TRUE(wait_child(kestin.where, "tarvin", "hide").window) << "the account manager is hidden";

  // The caption is the decoded nickname: "abc" on the selected tab, whose
  // child fills the frame.
  gfx::image shot;
  ASSERT_TRUE(wait_until(
      [&] {
        shot = gui_test::screenshot();
        return shot.pixel(163 + 500, 170 + 300) == standin_face("farmer");
      },
      60000));
  gui_test::save_shot(shot, "launcher_farm_tab");

  // A click on the first tab selects it again; the close box of the
  // second closes its child.
  gui_test::click_at(163 + 40, 170 + 20);
  EXPECT_TRUE(wait_until(
      [&] {
        return count_lines_with(test_support::read_file(kestin.where.child_logs() + "/" +
                                                        std::to_string(kestin.manager.pid) + ".log"),
                                "show") >= 2;
      },
      60000));
  // Tab 2 starts at 3 + 157 - 24 = 136; its close box at 136 + 157 - 12 - 15.
  gui_test::click_at(163 + 136 + 157 - 27 + 6, 170 + 13 + 6);
  EXPECT_TRUE(wait_until([&] { return has_line(find_child(kestin.where, "farmer").lines, "close"); }, 60000))
      << launcher_log();
  EXPECT_TRUE(wait_until([&] { return process_gone(farm.pid); }, 60000));
  EXPECT_EQ(count_lines_with(launcher_log(), "closed"), 1);
}

TEST_F(launcher, stranger_process_can_neither_claim_a_tab_nor_open_one) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  // This process is no child of the launcher: it claims the manager's
  // process id with a window of its own, and asks for a tab.
  const platform::HWND mine = platform::create_window(
      L"stranger",
      [](platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM) -> platform::LRESULT { return 0; });
  EXPECT_EQ(platform::send_message(kestin.window, 11035, mine, kestin.manager.pid), 1);
  EXPECT_EQ(send_text(kestin.window, 0, L"OPEN_NEW_ITEM@" + farm_account("intruder", "x")), 1);
  EXPECT_EQ(count_lines_with(launcher_log(), "window report refused"), 1) << launcher_log();
  EXPECT_EQ(count_lines_with(launcher_log(), "new-tab request refused"), 1) << launcher_log();
  gui_test::pump_for(300);
  EXPECT_EQ(child_logs(kestin.where).size(), 1u);
  // The manager's tab still has its own window: a move of the launcher
  // places it, not the stranger's.
  EXPECT_EQ(count_lines_with(launcher_log(), "child window " + std::to_string(mine)), 0);
  platform::destroy_window(mine);
}

TEST_F(launcher, hung_child_is_terminated_when_the_launcher_closes) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  ASSERT_TRUE(ask_new_tab(kestin.manager, farm_account("hang", "h")));
  const child_info hung = wait_child(kestin.where, "hang", "show");
  ASSERT_NE(hung.window, 0u);
  const auto start = std::chrono::steady_clock::now();
  key_in_launcher(XK_Escape);
  int code = -1;
  ASSERT_TRUE(kestin.process.wait_exit(60000, &code)) << launcher_log();
  EXPECT_EQ(code, 2);
  // The hung child never answers: the launcher's own grace, with room for
  // a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_TRUE(wait_until([&] { return process_gone(hung.pid); }, 30000)) << "the hung child was not ended";
  EXPECT_EQ(count_lines_with(launcher_log(), "terminated"), 1) << launcher_log();
}

TEST_F(launcher, new_tab_request_after_closing_begins_is_ignored) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  ASSERT_TRUE(ask_new_tab(kestin.manager, farm_account("ask-on-close", "a")));
  ASSERT_NE(wait_child(kestin.where, "ask-on-close", "show").window, 0u);
  key_in_launcher(XK_Escape);
  int code = -1;
  ASSERT_TRUE(kestin.process.wait_exit(60000, &code)) << launcher_log();
  EXPECT_EQ(code, 2);
  EXPECT_TRUE(has_line(find_child(kestin.where, "ask-on-close").lines, "close"));
  EXPECT_EQ(count_lines_with(launcher_log(), "new-tab request ignored: the launcher is closing"), 1) << launcher_log();
  EXPECT_EQ(child_logs(kestin.where).size(), 2u);
}

TEST_F(launcher, new_tab_asked_for_while_the_launcher_walks_its_tabs_is_the_one_shown) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  // A child that asks for a tab from inside its 1525: the launcher is then
  // walking its tabs to show one and hide the others.
  ASSERT_TRUE(ask_new_tab(kestin.manager, farm_account("ask-on-hide", "h")));
  ASSERT_NE(wait_child(kestin.where, "ask-on-hide", "show").window, 0u);
  ASSERT_TRUE(ask_new_tab(kestin.manager, farm_account("third", "t")));
  // The tab opened during the walk is the one shown at the end.
  const child_info asked = wait_child(kestin.where, "asked", "show");
  EXPECT_NE(asked.window, 0u) << launcher_log();
  EXPECT_TRUE(has_line(find_child(kestin.where, "ask-on-hide").lines, "hide"));
  EXPECT_TRUE(wait_child(kestin.where, "third", "hide").window) << launcher_log();
  EXPECT_EQ(child_logs(kestin.where).size(), 4u);
  gui_test::pump_for(300);
  EXPECT_EQ(last_shown_or_hidden(find_child(kestin.where, "asked").lines), "show");
  EXPECT_EQ(last_shown_or_hidden(find_child(kestin.where, "third").lines), "hide");
  EXPECT_EQ(last_shown_or_hidden(find_child(kestin.where, "ask-on-hide").lines), "hide");
  // Still whole: it ends as it should.
  key_in_launcher(XK_Escape);
  int code = -1;
  ASSERT_TRUE(kestin.process.wait_exit(60000, &code)) << launcher_log();
  EXPECT_EQ(code, 2);
}

TEST_F(launcher, ctrl_t_is_taken_while_the_launcher_runs) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  static bool refused;
  const auto try_grab = [d] {
    refused = false;
    XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent* e) -> int {
      refused = refused || e->error_code == BadAccess;
      return 0;
    });
    const KeyCode t = XKeysymToKeycode(d, XK_t);
    XGrabKey(d, t, ControlMask, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    XUngrabKey(d, t, ControlMask, DefaultRootWindow(d));
    XSync(d, False);
    XSetErrorHandler(old);
    return !refused;
  };
  {
    running_launcher kestin;
    ASSERT_NE(kestin.window, 0u);
    EXPECT_FALSE(try_grab()) << "another program could take Ctrl+T";
    key_in_launcher(XK_Escape);
    int code = -1;
    ASSERT_TRUE(kestin.process.wait_exit(60000, &code));
  }
  EXPECT_TRUE(try_grab());
  XCloseDisplay(d);
}

TEST_F(launcher, reminder_from_any_window_shows_a_pop_up_and_opens_no_tab) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  EXPECT_EQ(send_text(kestin.window, 200, L"好友的菜熟了"), 1);
  // It rests at the right edge, its bottom on the work area's (no panel here).
  gfx::image shot;
  const gfx::colour background = gfx::rgb(0xF4, 0xFA, 0xFF);
  const bool shown = wait_until(
      [&] {
        shot = gui_test::screenshot();
        return shot.pixel(1280 - 300 + 2, 1024 - 105 + 2) == background && shot.pixel(1279 - 2, 1023 - 2) == background;
      },
      60000);
  gui_test::save_shot(shot, "launcher_reminder");
  ASSERT_TRUE(shown) << launcher_log();
  EXPECT_NE(shot.pixel(1280 - 300 + 2, 1024 - 105 - 3), background);
  EXPECT_EQ(child_logs(kestin.where).size(), 1u);
}

TEST_F(launcher, launcher_answers_every_message_while_a_long_reminder_shows) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  EXPECT_EQ(send_text(kestin.window, 200, std::wstring(400000, L'长')), 1);
  // For three seconds (the pop-up slides up and rests, the pointer moves
  // over it), the launcher answers every message it is sent. It used to
  // spend tens of seconds drawing the text.
  long long slowest_ms = 0;
  int unanswered = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int step = 0;
  while (std::chrono::steady_clock::now() < end) {
    gui_test::pointer_to(1280 - 300 + 120 + (step++ % 2) * 20, 1024 - 50);
    const auto sent = std::chrono::steady_clock::now();
    platform::LRESULT answer = -1;
    if (!platform::send_message_timeout(kestin.window, platform::WM_COMMAND, platform::IDOK, 0, 2000, &answer)) {
      ++unanswered;
    }
    const long long took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
    slowest_ms = std::max(slowest_ms, took);
    gui_test::pump_for(100);
  }
  std::printf("slowest answer during the long reminder: %lld ms\n", slowest_ms);
  EXPECT_EQ(unanswered, 0) << "slowest " << slowest_ms << " ms";
  EXPECT_EQ(count_lines_with(launcher_log(), "characters cut to 2047"), 1) << launcher_log();
  const gfx::colour background = gfx::rgb(0xF4, 0xFA, 0xFF);
  gfx::image shot;
  EXPECT_TRUE(wait_until(
      [&] {
        shot = gui_test::screenshot();
        return shot.pixel(1280 - 300 + 2, 1024 - 105 + 2) == background;
      },
      60000));
  gui_test::save_shot(shot, "launcher_long_reminder");
  key_in_launcher(XK_Escape);
  int code = -1;
  ASSERT_TRUE(kestin.process.wait_exit(60000, &code)) << launcher_log();
  EXPECT_EQ(code, 2);
}

TEST_F(launcher, strip_button_posts_its_command_only_when_released_inside_without_moving) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  Display* d = XOpenDisplay(nullptr);
  // The third button (clean-up) at W - 119: pressed there, released
  // outside: nothing.
  const int bx = 163 + 954 - 119 + 16, by = 170 + 10;
  gui_test::pointer_to(bx, by);
  gui_test::button(true);
  gui_test::pointer_to(bx - 60, by + 200);
  gui_test::button(false);
  gui_test::pump_for(400);
  EXPECT_EQ(find_x_window(d, "设置"), 0u);
  // Pressed, moved inside, released inside: the move made it hover again.
  gui_test::pointer_to(bx, by);
  gui_test::button(true);
  gui_test::pointer_to(bx + 1, by);
  gui_test::button(false);
  gui_test::pump_for(400);
  EXPECT_EQ(find_x_window(d, "设置"), 0u);
  // Pressed and released inside: the dialog; closed with Esc.
  gui_test::pointer_to(bx, by);
  gui_test::button(true);
  gui_test::button(false);
  ASSERT_TRUE(wait_until([&] { return find_x_window(d, "设置") != 0; }, 60000));
  gui_test::tap_key(XK_Escape);
  EXPECT_TRUE(wait_until([&] { return find_x_window(d, "设置") == 0; }, 60000));
  XCloseDisplay(d);
}

TEST_F(launcher, mouse_down_on_the_free_strip_drags_the_window_and_on_a_tab_does_not) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  Display* d = XOpenDisplay(nullptr);
  gfx::rect place;
  // On the first tab: no drag.
  gui_test::pointer_to(163 + 40, 170 + 20);
  gui_test::button(true);
  gui_test::pointer_to(163 + 90, 170 + 60);
  gui_test::pointer_to(163 + 140, 170 + 100);
  gui_test::button(false);
  gui_test::pump_for(300);
  find_x_window(d, "Tarvin", &place);
  EXPECT_EQ(place.left, 163);
  EXPECT_EQ(place.top, 170);
  // On the free strip: the window follows the pointer.
  gui_test::pointer_to(163 + 600, 170 + 15);
  gui_test::button(true);
  gui_test::pointer_to(163 + 620, 170 + 25);
  gui_test::pointer_to(163 + 650, 170 + 55);
  gui_test::button(false);
  EXPECT_TRUE(wait_until(
      [&] {
        find_x_window(d, "Tarvin", &place);
        return place.left == 163 + 50 && place.top == 170 + 40;
      },
      60000))
      << place.left << ", " << place.top;
  // The child moves with its launcher.
  gfx::image shot;
  EXPECT_TRUE(wait_until(
      [&] {
        shot = gui_test::screenshot();
        return shot.pixel(213 + 3, 210 + 33) == standin_face("tarvin");
      },
      60000));
  XCloseDisplay(d);
}

TEST_F(launcher, commands_about_copy_password_and_enter_from_the_command_table) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  // 3026 copies the (empty) text of control 1003 to the clipboard.
  ASSERT_TRUE(platform::ui::set_clipboard_text(L"旧的内容"));
  gui_test::pump_for(100);
  platform::send_message(kestin.window, platform::WM_COMMAND, 3026, 0);
  EXPECT_TRUE(wait_until([] { return platform::ui::clipboard_text().empty(); }, 60000));
  // IDOK does nothing; 100 shows the About box (modal, so it is posted).
  EXPECT_EQ(platform::send_message(kestin.window, platform::WM_COMMAND, platform::IDOK, 0), 0);
  EXPECT_TRUE(platform::is_window(kestin.window));
  ASSERT_TRUE(platform::post_message(kestin.window, platform::WM_COMMAND, 100, 0));
  EXPECT_TRUE(answer_box("About"));
  Display* d = XOpenDisplay(nullptr);
  EXPECT_TRUE(wait_until([&] { return find_x_window(d, "About") == 0; }, 60000));
  XCloseDisplay(d);
  EXPECT_TRUE(platform::is_window(kestin.window));
}

TEST_F(launcher, bottom_edge_dragged_below_the_work_area_is_pulled_back) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  Display* d = XOpenDisplay(nullptr);
  gfx::rect place;
  // The bottom edge (3 pixels, HTBOTTOM) pulled 300 pixels down, again
  // while the window has not moved.
  const gfx::rect before{163, 170, 163 + 954, 170 + 684};
  ASSERT_TRUE(act_until(
      [] {
        gui_test::pointer_to(163 + 400, 170 + 684 - 2);
        gui_test::button(true);
        gui_test::pointer_to(163 + 400, 170 + 684 + 100);
        gui_test::pointer_to(163 + 400, 170 + 684 + 298);
        gui_test::button(false);
      },
      [&] { return find_x_window(d, "Tarvin", &place) != 0 && place != before; }))
      << launcher_log();
  EXPECT_TRUE(wait_until(
      [&] {
        find_x_window(d, "Tarvin", &place);
        return place == gfx::rect{163, 170, 163 + 954, 1024};
      },
      60000))
      << place.left << ", " << place.top << ", " << place.right << ", " << place.bottom << launcher_log();
  EXPECT_GE(count_lines_with(launcher_log(), "pulled back to 1024"), 1);
  // The child follows the new height.
  EXPECT_TRUE(wait_child(kestin.where, "tarvin", "place 3 33 948 818").window) << launcher_log();
  XCloseDisplay(d);
}

// Opens the clean-up dialog with the strip's third button, clicking again
// like a person when a busy machine let the click land before the launcher
// took input; false when the dialog never showed.
bool open_clean_up_dialog(Display* d, gfx::rect* place = nullptr) {
  return act_until(
      [] {
        gui_test::pointer_to(163 + 954 - 119 + 10, 170 + 8);
        gui_test::click_at(163 + 954 - 119 + 16, 170 + 10);
      },
      [&] { return find_x_window(d, "设置", place) != 0; });
}

TEST_F(launcher, clean_up_ok_removes_the_cache_folder) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  const std::string cache =
      platform::wide_to_utf8(platform::common_appdata_folder()) + "/velmora/cache/kestin/http_cache";
  std::filesystem::create_directories(cache + "/ab");
  { std::ofstream(cache + "/ab/page.cache") << "cached"; }
  // The third strip button (W - 119), then OK of the dialog centred on the
  // screen at ((1280 - 300) / 2, (1024 - 150) / 2).
  Display* d = XOpenDisplay(nullptr);
  gfx::rect place;
  ASSERT_TRUE(open_clean_up_dialog(d, &place)) << launcher_log();
  EXPECT_EQ(place, gfx::rect::from_size(490, 437, 300, 150));
  gui_test::pump_for(300);
  gui_test::save_shot(gui_test::screenshot(), "launcher_clean_up_dialog");
  // OK lies at (211, 92) of the client area, inside the skin frame; the
  // boxes at (40, 50) and (160, 50).
  const std::string frame = VELMORA_THEMES_DIR "/kestin/dialog_board/base_dlg/";
  const int title = gfx::image::load(frame + "title.bmp").height();
  const int left = gfx::image::load(frame + "left.BMP").width();
  const int cx = 490 + left, cy = 437 + title;
  // Both boxes cleared: OK does nothing and the dialog stays.
  gui_test::click_at(cx + 40 + 8, cy + 50 + 10);
  gui_test::click_at(cx + 160 + 8, cy + 50 + 10);
  gui_test::click_at(cx + 211 + 20, cy + 92 + 10);
  gui_test::pump_for(500);
  EXPECT_NE(find_x_window(d, "设置"), 0u);
  EXPECT_EQ(find_x_window(d, "提示"), 0u);
  EXPECT_TRUE(std::filesystem::exists(cache));
  // The cache box ticked again: OK clears the cache, says so and closes.
  gui_test::click_at(cx + 40 + 8, cy + 50 + 10);
  gui_test::click_at(cx + 211 + 20, cy + 92 + 10);
  EXPECT_TRUE(answer_box("提示"));
  EXPECT_TRUE(wait_until([&] { return !std::filesystem::exists(cache); }, 60000)) << launcher_log();
  EXPECT_TRUE(wait_until([&] { return find_x_window(d, "设置") == 0; }, 60000));
  XCloseDisplay(d);
}

// Opens the clean-up dialog from the strip's third button, leaves only
// "删除cookie" ticked and presses OK; the box that answers is shot while it
// shows, then closed with Return. False when the dialog or the box did not
// show.
bool delete_cookies_only(Display* d, const std::string& shot) {
  if (!open_clean_up_dialog(d)) return false;
  gui_test::pump_for(300);
  const std::string frame = VELMORA_THEMES_DIR "/kestin/dialog_board/base_dlg/";
  const int cx = 490 + gfx::image::load(frame + "left.BMP").width();
  const int cy = 437 + gfx::image::load(frame + "title.bmp").height();
  gui_test::click_at(cx + 40 + 8, cy + 50 + 10);  // "清空缓存" cleared
  gui_test::click_at(cx + 211 + 20, cy + 92 + 10);
  if (!wait_until([&] { return find_x_window(d, "提示") != 0; }, 60000)) return false;
  gui_test::pump_for(300);
  gui_test::save_shot(gui_test::screenshot(), shot);
  return answer_box("提示") && wait_until([&] { return find_x_window(d, "设置") == 0; }, 60000);
}

TEST_F(launcher, delete_cookie_is_refused_while_a_farm_tab_is_open_and_removes_the_files_after) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  const std::string cookies =
      platform::wide_to_utf8(platform::common_appdata_folder()) + "/velmora/cache/kestin/cookies";
  const std::string jar = cookies + "/qqfarm/qzone_u1_s1/cookies.sqlite";
  std::filesystem::create_directories(std::filesystem::path(jar).parent_path());
  { std::ofstream(jar) << "jar"; }
  // A farm tab is open: its browser may hold the cookie files.
  ASSERT_TRUE(ask_new_tab(kestin.manager, farm_account("u1", "one")));
  const child_info farm = wait_child(kestin.where, "u1", "show");
  ASSERT_NE(farm.window, 0u) << launcher_log();
  Display* d = XOpenDisplay(nullptr);
  ASSERT_TRUE(delete_cookies_only(d, "launcher_cookies_in_use")) << launcher_log();
  EXPECT_TRUE(std::filesystem::exists(jar));
  EXPECT_EQ(count_lines_with(launcher_log(), "清理完毕"), 0) << launcher_log();
  EXPECT_EQ(count_lines_with(launcher_log(), "clean-up: cache not asked, cookies refused"), 1) << launcher_log();

  // Its tab closed (the close box of tab 2), the cookie files go.
  gui_test::click_at(163 + 136 + 157 - 27 + 6, 170 + 13 + 6);
  ASSERT_TRUE(wait_until([&] { return process_gone(farm.pid); }, 60000)) << launcher_log();
  ASSERT_TRUE(delete_cookies_only(d, "launcher_cookies_deleted")) << launcher_log();
  EXPECT_FALSE(std::filesystem::exists(cookies));
  EXPECT_EQ(count_lines_with(launcher_log(), "clean-up: cache not asked, cookies done; told 清理完毕"), 1)
      << launcher_log();
  XCloseDisplay(d);
}

TEST_F(launcher, three_tabs_and_a_reminder_as_a_person_sees_them) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  ASSERT_TRUE(ask_new_tab(kestin.manager, farm_account("north", "北边的农场")));
  ASSERT_TRUE(ask_new_tab(kestin.manager, farm_account("south", "south farm")));
  ASSERT_NE(wait_child(kestin.where, "south", "show").window, 0u);
  EXPECT_EQ(send_text(kestin.window, 200, L"south farm: 可以收获了"), 1);
  gfx::image shot;
  const gfx::colour south = standin_face("south");
  const gfx::colour background = gfx::rgb(0xF4, 0xFA, 0xFF);
  const bool seen = wait_until(
      [&] {
        shot = gui_test::screenshot();
        return shot.pixel(163 + 400, 170 + 400) == south && shot.pixel(1280 - 300 + 2, 1024 - 105 + 2) == background &&
               shot.pixel(1279 - 2, 1023 - 2) == background;
      },
      60000);
  gui_test::save_shot(shot, seen ? "launcher_three_tabs_and_a_reminder" : "launcher_three_tabs_and_a_reminder_failed");
  std::string children;
  for (const auto& [pid, lines] : child_logs(kestin.where)) {
    children += std::to_string(pid) + ":";
    for (const std::string& l : lines) children += " | " + l;
    children += "\n";
  }
  ASSERT_TRUE(seen) << launcher_log() << children;
  // Probe points: the frame, the strip, the three tabs (unselected blue,
  // the selected one white on top), the selected tab's child, the pop-up.
  EXPECT_EQ(shot.pixel(163, 170 + 300), gfx::rgb(9, 82, 159));
  EXPECT_EQ(shot.pixel(163 + 1, 170 + 300), gfx::rgb(94, 218, 246));
  EXPECT_EQ(shot.pixel(163 + 600, 170 + 4), gfx::rgb(49, 168, 236));
  EXPECT_EQ(shot.pixel(163 + 3 + 8, 170 + 8 + 2), gfx::rgb(0x1E, 0x8C, 0xD8));     // tab 1
  EXPECT_EQ(shot.pixel(163 + 136 + 30, 170 + 8 + 2), gfx::rgb(0x1E, 0x8C, 0xD8));  // tab 2
  EXPECT_EQ(shot.pixel(163 + 269 + 8, 170 + 8 + 2), gfx::rgb(0xFF, 0xFF, 0xFF));   // tab 3, selected
  EXPECT_EQ(shot.pixel(163 + 269 + 157 - 8, 170 + 8 + 2), gfx::rgb(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(shot.pixel(163 + 3, 170 + 33), south);
  EXPECT_EQ(shot.pixel(163 + 950, 170 + 680), south);
  EXPECT_EQ(shot.pixel(1279 - 2, 1023 - 2), background);
}

}  // namespace
