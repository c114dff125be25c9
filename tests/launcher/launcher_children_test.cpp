// The launcher's browser children as real processes (the stand-in) that
// end on their own: killed, or failing at their start; the account
// manager's browser coming back; one tab per account.
#include <X11/Xlib.h>
#include <X11/keysym.h>
// Xlib's None and Bool would hide GoogleTest's own.
#undef None
#undef Bool
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "tests/launcher/launcher_test_kit.h"
#include "tests/launcher/standin_faces.h"
#include "tests/platform/ui/gui_test.h"

using namespace launcher_test;

namespace {

class launcher_children : public gui_test::fixture {};

const gfx::colour kStripFace = gfx::rgb(49, 168, 236);

// The screen pixel inside the strip where the tab at `index` lies, with up
// to six tabs (157 pixels each, 24 overlapping) in the launcher at 163, 170.
gfx::point tab_probe(int index) { return gfx::point{163 + 3 + index * 133 + 60, 170 + 8 + 3}; }

// Answers every box titled "Velmora提醒" until `done` holds; the number of
// boxes answered.
int answer_boxes_until(const std::function<bool()>& done, int timeout_ms = 30000) {
  int answered = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (answer_box("Velmora提醒", 500)) ++answered;
    if (done()) break;
  }
  // One that was still on its way.
  if (answer_box("Velmora提醒", 1000)) ++answered;
  return answered;
}

TEST_F(launcher_children, child_killed_with_sigkill_is_told_once_its_tab_goes_and_the_manager_shows) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  ASSERT_TRUE(ask_new_tab(kestin.manager, farm_account("victim", "v")));
  const child_info victim = wait_child(kestin.where, "victim", "show");
  ASSERT_NE(victim.window, 0u) << launcher_log();
  gfx::image shot;
  ASSERT_TRUE(wait_until(
      [&] {
        shot = gui_test::screenshot();
        return shot.pixel(tab_probe(1).x, tab_probe(1).y) == gfx::rgb(255, 255, 255);
      },
      60000));
  ::kill(static_cast<pid_t>(victim.pid), SIGKILL);
  const std::string ended = "tab 1001: child process " + std::to_string(victim.pid) + " ended";
  ASSERT_TRUE(wait_until([&] { return count_lines_with(launcher_log(), ended) == 1; }, 60000)) << launcher_log();
  // Its end is told once (launcher_child_ends_test.cpp has the words).
  EXPECT_TRUE(answer_box("Velmora提醒")) << launcher_log();
  // The tab is gone; the account manager, its left neighbour, is shown.
  EXPECT_TRUE(wait_until(
      [&] {
        shot = gui_test::screenshot();
        return shot.pixel(tab_probe(1).x, tab_probe(1).y) == kStripFace &&
               shot.pixel(163 + 500, 170 + 300) == standin_face("tarvin");
      },
      60000))
      << launcher_log();
  gui_test::save_shot(shot, "launcher_killed_child_tab_gone");
  // It had shown its window: told as an end, not as a failed start.
  EXPECT_EQ(count_lines_with(launcher_log(), "told: "), 1);
  EXPECT_EQ(count_lines_with(launcher_log(), "ended before its window opened"), 0);
}

TEST_F(launcher_children, child_failing_at_start_is_told_once_and_its_tab_goes) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  ask_new_tab(kestin.manager, farm_account("fail-first", "坏掉的农场"), 3000);
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const bool box = wait_until([&] { return find_x_window(d, "Velmora提醒") != 0; }, 60000);
  XCloseDisplay(d);
  gui_test::pump_for(300);
  gui_test::save_shot(gui_test::screenshot(), "launcher_child_failed_at_start_box");
  EXPECT_TRUE(box) << launcher_log();
  EXPECT_TRUE(answer_box("Velmora提醒", 2000));
  // The box named the account and what the browser said; the log says the
  // same, once.
  EXPECT_EQ(count_lines_with(launcher_log(), "ended before its window opened: start-up failed: farm.db of fail-first "
                                             "is damaged"),
            1)
      << launcher_log();
  // The box's two lines make one line of the log.
  EXPECT_EQ(count_lines_with(launcher_log(), "told: “坏掉的农场”的窗口没能打开：浏览器在启动时就结束了。 start-up failed: "
                                             "farm.db of fail-first is damaged"),
            1)
      << launcher_log();
  gfx::image shot;
  EXPECT_TRUE(wait_until(
      [&] {
        shot = gui_test::screenshot();
        return shot.pixel(tab_probe(1).x, tab_probe(1).y) == kStripFace;
      },
      60000))
      << "the failed tab is still in the strip";
  // No second box for it.
  EXPECT_FALSE(answer_box("Velmora提醒", 1000));
}

TEST_F(launcher_children, ten_failing_opens_leave_room_for_a_healthy_account) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  for (int i = 1; i <= 10; ++i) ask_new_tab(kestin.manager, farm_account("fail-" + std::to_string(i), "坏"), 3000);
  const auto all_ended = [] { return count_lines_with(launcher_log(), "ended before its window opened") == 10; };
  const int boxes = answer_boxes_until(all_ended);
  EXPECT_TRUE(all_ended()) << launcher_log();
  EXPECT_GE(boxes, 1);
  // Each failure told once, in as many boxes as it took.
  EXPECT_EQ(count_lines_with(launcher_log(), "told: "), 10) << launcher_log();
  // A healthy account still gets its tab.
  ASSERT_TRUE(ask_new_tab(kestin.manager, farm_account("healthy", "好"), 5000));
  EXPECT_NE(wait_child(kestin.where, "healthy", "show", 60000).window, 0u) << launcher_log();
  EXPECT_EQ(count_lines_with(launcher_log(), "tab refused"), 0) << launcher_log();
  answer_box("提示", 500);
}

TEST_F(launcher_children, killed_account_manager_starts_again_by_itself_then_on_a_click_on_its_tab) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  const long first = kestin.manager.pid;
  ::kill(static_cast<pid_t>(first), SIGKILL);
  // Started again by itself, reported, placed and shown.
  const child_info second = wait_child(kestin.where, "tarvin", "show", 20000, first);
  ASSERT_NE(second.window, 0u) << launcher_log();
  EXPECT_TRUE(has_line(second.lines, "place 3 33 948 648"));
  EXPECT_EQ(count_lines_with(launcher_log(), "account manager started again: its browser ended"), 1);
  gfx::image shot;
  EXPECT_TRUE(wait_until(
      [&] {
        shot = gui_test::screenshot();
        return shot.pixel(163 + 500, 170 + 300) == standin_face("tarvin");
      },
      60000));
  gui_test::save_shot(shot, "launcher_account_manager_back");

  // Killed again at once: not again by itself, but on a click on its tab.
  ::kill(static_cast<pid_t>(second.pid), SIGKILL);
  ASSERT_TRUE(wait_until(
      [] { return count_lines_with(launcher_log(), "a click on its tab starts it again") == 1; }, 60000))
      << launcher_log();
  gui_test::pump_for(300);
  EXPECT_EQ(children_of(kestin.where, "tarvin").size(), 2u);
  gui_test::click_at(163 + 40, 170 + 20);
  EXPECT_TRUE(wait_until(
      [&] {
        for (const child_info& c : children_of(kestin.where, "tarvin")) {
          if (c.pid != first && c.pid != second.pid && has_line(c.lines, "show")) return true;
        }
        return false;
      },
      60000))
      << launcher_log();
  EXPECT_EQ(count_lines_with(launcher_log(), "account manager started again: asked for by a click on its tab"), 1);
  // The launcher still ends as it should.
  key_in_launcher(XK_Escape);
  int code = -1;
  ASSERT_TRUE(kestin.process.wait_exit(60000, &code)) << launcher_log();
  EXPECT_EQ(code, 2);
}

TEST_F(launcher_children, opening_an_open_account_selects_its_tab) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  ASSERT_TRUE(ask_new_tab(kestin.manager, farm_account("farmer", "abc")));
  const child_info farmer = wait_child(kestin.where, "farmer", "show");
  ASSERT_NE(farmer.window, 0u) << launcher_log();
  // The account manager selected again, then the same account (another
  // nickname) asked for once more: its tab is selected, no second opens.
  gui_test::click_at(163 + 40, 170 + 20);
  ASSERT_TRUE(wait_until([&] { return has_line(find_child(kestin.where, "farmer").lines, "hide"); }, 60000));
  ASSERT_TRUE(ask_new_tab(kestin.manager, farm_account("farmer", "abc again")));
  EXPECT_TRUE(wait_until(
      [&] {
        const std::vector<std::string> lines = find_child(kestin.where, "farmer").lines;
        return std::count(lines.begin(), lines.end(), "show") >= 2;
      },
      60000))
      << launcher_log();
  gui_test::pump_for(300);
  EXPECT_EQ(children_of(kestin.where, "farmer").size(), 1u);
  EXPECT_EQ(count_lines_with(launcher_log(), "selected: its account is open already"), 1) << launcher_log();
  gfx::image shot;
  EXPECT_TRUE(wait_until(
      [&] {
        shot = gui_test::screenshot();
        return shot.pixel(tab_probe(2).x, tab_probe(2).y) == kStripFace &&
               shot.pixel(163 + 500, 170 + 300) == standin_face("farmer");
      },
      60000));
}

}  // namespace
