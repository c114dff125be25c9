// Browser children (the stand-in) that end after their window showed: a
// farm window that ends unexpectedly is told once, naming the account and
// how it ended; one that ends because its tab closed, because the launcher
// ends, or by its own orderly close is not told; the account manager's
// pane says how to open it again once its browser stays ended.
#include <X11/Xlib.h>
#include <X11/keysym.h>
// Xlib's None and Bool would hide GoogleTest's own.
#undef None
#undef Bool
#include <signal.h>

#include <functional>
#include <string>

#include "tests/launcher/launcher_test_kit.h"
#include "tests/launcher/standin_faces.h"
#include "tests/platform/ui/gui_test.h"

using namespace launcher_test;

namespace {

class launcher_child_ends : public gui_test::fixture {};

// Waits for the box "Velmora提醒", takes its picture as `shot` and answers
// it; false when no box came.
bool see_and_answer_box(const std::string& shot) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const bool shown = wait_until([&] { return find_x_window(d, "Velmora提醒") != 0; }, 60000);
  XCloseDisplay(d);
  if (!shown) return false;
  gui_test::pump_for(300);
  gui_test::save_shot(gui_test::screenshot(), shot);
  return answer_box("Velmora提醒");
}

struct unexpected_end {
  const char* what;
  std::function<void(const child_info&)> end;
  std::string told;  // the box's text, as the log has it
  std::string shot;
};

TEST_F(launcher_child_ends, a_farm_window_that_ends_unexpectedly_is_told_once_with_how_it_ended) {
  const unexpected_end cases[] = {
      {"killed with SIGKILL", [](const child_info& c) { ::kill(static_cast<pid_t>(c.pid), SIGKILL); },
       "told: “农场甲”的窗口意外结束：浏览器被信号 9（SIGKILL）终止。", "launcher_farm_window_killed_box"},
      {"ended with exit code 3", [](const child_info& c) { send_to_child(c, standin_exit_with, L"3", 2000); },
       "told: “农场甲”的窗口意外结束：浏览器以退出码 3 结束。", "launcher_farm_window_exit_3_box"},
  };
  for (const unexpected_end& c : cases) {
    SCOPED_TRACE(c.what);
    running_launcher kestin;
    ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
    const child_info victim = open_farm_tab(kestin, "victim", "农场甲");
    ASSERT_NE(victim.window, 0u) << launcher_log();
    const int told_before = count_lines_with(launcher_log(), "told: ");
    c.end(victim);
    EXPECT_TRUE(see_and_answer_box(c.shot)) << launcher_log();
    EXPECT_EQ(count_lines_with(launcher_log(), c.told), 1) << launcher_log();
    EXPECT_EQ(count_lines_with(launcher_log(), "told: "), told_before + 1) << launcher_log();
    // Once: no second box.
    EXPECT_FALSE(answer_box("Velmora提醒", 1000));
    EXPECT_TRUE(launcher_answers(kestin.window));
  }
}

TEST_F(launcher_child_ends, a_farm_window_ended_by_its_tab_its_own_close_or_the_launchers_end_is_not_told) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  // Its tab's close box (tab 2 starts at 3 + 157 - 24 = 136; its close box
  // at 136 + 157 - 12 - 15).
  const child_info closed = open_farm_tab(kestin, "closed", "关掉的");
  ASSERT_NE(closed.window, 0u) << launcher_log();
  ASSERT_TRUE(act_until([] { gui_test::click_at(163 + 136 + 157 - 27 + 6, 170 + 13 + 6); },
                        [&] { return has_line(find_child(kestin.where, "closed").lines, "close"); }))
      << launcher_log();
  EXPECT_TRUE(wait_until([&] { return process_gone(closed.pid); }, 60000));
  // Its own orderly close (Cancel, exit code 2), as when its window takes Esc.
  const child_info own = open_farm_tab(kestin, "own-close", "自己关的");
  ASSERT_NE(own.window, 0u) << launcher_log();
  send_to_child(own, standin_exit_with, L"2", 2000);
  const std::string own_end = "child process " + std::to_string(own.pid) + " ended";
  EXPECT_TRUE(wait_until([&] { return count_lines_with(launcher_log(), own_end) == 1; }, 60000)) << launcher_log();
  // The launcher's end, with a farm window open.
  ASSERT_NE(open_farm_tab(kestin, "last", "最后的").window, 0u) << launcher_log();
  key_in_launcher(XK_Escape);
  int code = -1;
  ASSERT_TRUE(kestin.process.wait_exit(60000, &code)) << launcher_log();
  EXPECT_EQ(code, 2);
  EXPECT_EQ(count_lines_with(launcher_log(), "told: "), 0) << launcher_log();
  EXPECT_EQ(count_lines_with(launcher_log(), "意外结束"), 0) << launcher_log();
}

// White pixels (the launcher's text on its face) in the account manager's
// pane, inside the frame below the strip.
int white_in_pane(const gfx::image& shot) {
  int white = 0;
  for (int y = 170 + 33; y < 170 + 684 - 3; ++y) {
    for (int x = 163 + 3; x < 163 + 954 - 3; ++x) white += shot.pixel(x, y) == gfx::rgb(255, 255, 255);
  }
  return white;
}

// Waits until the pane shows a line of text, and saves the picture as
// `name`.
bool pane_shows_a_line(const std::string& name) {
  gfx::image shot;
  const bool shown = wait_until(
      [&] {
        shot = gui_test::screenshot();
        return white_in_pane(shot) > 100;
      },
      60000);
  gui_test::save_shot(shot, name);
  return shown;
}

TEST_F(launcher_child_ends, the_account_manager_pane_says_how_to_open_it_again_once_its_browser_stays_ended) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  // Started again by itself once; killed again at once, it stays ended.
  ::kill(static_cast<pid_t>(kestin.manager.pid), SIGKILL);
  const child_info second = wait_child(kestin.where, "tarvin", "show", 60000, kestin.manager.pid);
  ASSERT_NE(second.window, 0u) << launcher_log();
  ::kill(static_cast<pid_t>(second.pid), SIGKILL);
  ASSERT_TRUE(
      wait_until([] { return count_lines_with(launcher_log(), "a click on its tab starts it again") == 1; }, 60000))
      << launcher_log();
  EXPECT_TRUE(pane_shows_a_line("launcher_account_manager_pane_ended")) << launcher_log();
  // A click on the tab opens it again, and its window covers the line.
  gui_test::click_at(163 + 40, 170 + 20);
  gfx::image shot;
  EXPECT_TRUE(wait_until(
      [&] {
        shot = gui_test::screenshot();
        return shot.pixel(163 + 500, 170 + 300) == standin_face("tarvin") && white_in_pane(shot) == 0;
      },
      60000))
      << launcher_log();
}

TEST_F(launcher_child_ends, the_account_manager_pane_says_how_to_try_again_when_its_browser_cannot_start) {
  install where("");  // no browser program
  launcher_process kestin(where);
  EXPECT_TRUE(answer_box("Velmora提醒")) << launcher_log();
  ASSERT_NE(launcher_window(kestin.pid()), 0u);
  EXPECT_TRUE(pane_shows_a_line("launcher_account_manager_pane_not_opened")) << launcher_log();
}

}  // namespace
