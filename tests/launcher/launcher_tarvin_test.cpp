// The launcher with the real browser program as its children: the account
// manager reports from inside its window's creation and is placed while
// both processes answer each other's messages; its page's "打开" asks for a
// farm tab, whose browser is placed in the frame.
#include <X11/Xlib.h>
#include <X11/keysym.h>
// Xlib's None and Bool would hide GoogleTest's own.
#undef None
#undef Bool

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"
#include "platform/winmsg/window_messages.h"
#include "tests/launcher/launcher_test_kit.h"
#include "tests/platform/ui/gui_test.h"

using namespace launcher_test;

namespace {

class launcher_with_tarvin : public gui_test::fixture {};

// Where the shipped account manager page shows its first row's "打开"
// button, from the page's top-left corner.
constexpr int kOpenButtonX = 152 - 3;
constexpr int kOpenButtonY = 114 - 33;

// Waits until exactly one browser window shows, filling the launcher's
// frame; `seen` says how many showed last.
bool one_browser_in_the_frame(Display* d, std::size_t* seen) {
  return wait_until(
      [&] {
        const std::vector<gfx::rect> browsers = viewable_x_windows(d, "Velmora_Item_Browser");
        *seen = browsers.size();
        return browsers.size() == 1 && browsers[0] == gfx::rect::from_size(163 + 3, 170 + 33, 948, 648);
      },
      60000);
}

// The assistant's data home, with one stored account (40001, nickname
// 农场主) for the page to list.
std::string store_one_account() {
  const std::string data_home = platform::wide_to_utf8(platform::common_appdata_folder()) + "/velmora";
  std::filesystem::create_directories(data_home + "/conf/1000/kestin");
  std::ofstream(data_home + "/conf/1000/kestin/qqfarm_accounts.json")
      << R"([{"uid":1,"qq":"40001","pwd":"","name":"5Yac5Zy65Li7","headpic":"","lasttime":0}])";
  return data_home;
}

// The launcher of `where` with the real browser; the farm page's outside
// addresses lead nowhere here.
std::unique_ptr<launcher_process> start_with_tarvin(const install& where) {
  return std::make_unique<launcher_process>(
      where, std::vector<std::string>{"VELMORA_SETTING_LOGIN_PAGE_URL=http://127.0.0.1:9/login",
                                      "VELMORA_SETTING_WRAPPER_SCRIPT_URL=http://127.0.0.1:9/wrapper.js"});
}

// Waits until the account manager's page shows its first row, keeps a
// picture of it when `shot_name` is given, and presses its "打开". The
// page counts as shown once its heading's ink is there (before that, a
// slow web engine shows the window's own background, white or grey) and
// the button is where it belongs.
bool open_first_row(const char* shot_name = nullptr) {
  const int bx = 163 + 3 + kOpenButtonX, by = 170 + 33 + kOpenButtonY;
  const auto heading_inked = [](const gfx::image& shot) {
    for (int y = 170 + 33 + 10; y < 170 + 33 + 34; ++y) {
      for (int x = 163 + 3 + 10; x < 163 + 3 + 90; ++x) {
        if (gfx::red_of(shot.pixel(x, y)) < 100 && gfx::green_of(shot.pixel(x, y)) < 100) return true;
      }
    }
    return false;
  };
  const bool shown = wait_until(
      [&] {
        const gfx::image shot = gui_test::screenshot();
        return heading_inked(shot) && shot.pixel(bx, by) != gfx::rgb(255, 255, 255) && shot.pixel(bx, by) != 0;
      },
      30000);
  gui_test::pump_for(500);
  if (shot_name) gui_test::save_shot(gui_test::screenshot(), shot_name);
  if (shown) gui_test::click_at(bx, by);
  return shown;
}

TEST_F(launcher_with_tarvin, account_manager_reports_without_deadlock_and_opens_a_farm_tab_placed_in_the_frame) {
  if (!std::filesystem::exists(test_support::binary_folder() + "/Tarvin")) GTEST_SKIP() << "no Tarvin in this build";
  store_one_account();
  install where("Tarvin");
  const std::unique_ptr<launcher_process> started = start_with_tarvin(where);
  launcher_process& kestin = *started;
  const platform::HWND window = launcher_window(kestin.pid());
  ASSERT_NE(window, 0u) << launcher_log();
  ASSERT_TRUE(wait_until([] { return count_lines_with(launcher_log(), "tab 1000 child window") == 1; }, 60000))
      << launcher_log();
  Display* d = XOpenDisplay(nullptr);
  std::size_t browsers = 0;
  ASSERT_TRUE(one_browser_in_the_frame(d, &browsers)) << browsers;
  // Both sides still answer: a reminder shows.
  EXPECT_EQ(send_text(window, 200, L"账户管理已打开"), 1);

  // The page lists the stored account; its "打开" asks for the farm tab.
  EXPECT_TRUE(open_first_row("launcher_with_tarvin_account_manager"));
  ASSERT_TRUE(wait_until([] { return count_lines_with(launcher_log(), "tab 1001 child window") == 1; }, 60000))
      << launcher_log();
  // The farm browser is shown in the frame; the account manager is hidden.
  EXPECT_TRUE(one_browser_in_the_frame(d, &browsers)) << browsers;
  // The launcher writes its line once the child has answered the place.
  EXPECT_TRUE(wait_until(
      [] { return count_lines_with(launcher_log(), "tab 1001 placed at 3, 33, 948 x 648") >= 1; }, 60000))
      << launcher_log();
  // The tab area shows the farm window: its face or its page, never the
  // pixels that stood there before it, such as a copy of the launcher's own
  // frame moved by the tab area's offset (the frame's borders, the strip and
  // the first tab seen again inside the tab area).
  const std::vector<gfx::point> frame_points = {{1, 300}, {0, 300}, {600, 4}, {11, 10}, {1, 600}, {940, 20}};
  const auto stale_points = [&frame_points](const gfx::image& picture) {
    std::string stale;
    for (const gfx::point& p : frame_points) {
      const gfx::colour frame = picture.pixel(163 + p.x, 170 + p.y);
      const gfx::colour inside = picture.pixel(163 + 3 + p.x, 170 + 33 + p.y);
      if (inside == frame || inside == 0) stale += " (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
    }
    return stale;
  };
  std::string stale;
  gfx::image shot;
  const bool painted = wait_until(
      [&] {
        shot = gui_test::screenshot();
        stale = stale_points(shot);
        return stale.empty();
      },
      60000);
  gui_test::save_shot(shot, painted ? "launcher_with_tarvin_farm_tab" : "launcher_with_tarvin_farm_tab_stale");
  EXPECT_TRUE(painted) << "the tab area repeats the launcher's frame at" << stale;

  // Esc closes both browsers; the launcher ends with 2.
  gui_test::pointer_to(163 + 600, 170 + 15);
  gui_test::pointer_to(163 + 610, 170 + 16);
  gui_test::tap_key(XK_Escape);
  int code = -1;
  ASSERT_TRUE(kestin.wait_exit(60000, &code)) << launcher_log();
  EXPECT_EQ(code, 2);
  EXPECT_EQ(count_lines_with(launcher_log(), "terminated"), 0) << "a browser did not answer WM_CLOSE";
  XCloseDisplay(d);
}

TEST_F(launcher_with_tarvin, farm_browser_ending_on_a_damaged_farm_db_is_told_once_and_its_tab_goes) {
  if (!std::filesystem::exists(test_support::binary_folder() + "/Tarvin")) GTEST_SKIP() << "no Tarvin in this build";
  const std::string account = store_one_account() + "/data/1000/kestin/qqfarm/Tencent_40001_qzone";
  std::filesystem::create_directories(account);
  std::ofstream(account + "/farm.db", std::ios::binary) << std::string(4096, 'x');
  install where("Tarvin");
  const std::unique_ptr<launcher_process> started = start_with_tarvin(where);
  launcher_process& kestin = *started;
  ASSERT_NE(launcher_window(kestin.pid()), 0u) << launcher_log();
  ASSERT_TRUE(wait_until([] { return count_lines_with(launcher_log(), "tab 1000 child window") == 1; }, 60000))
      << launcher_log();
  ASSERT_TRUE(open_first_row());
  // The farm browser ends at its start: the user is told why, once.
  Display* d = XOpenDisplay(nullptr);
  const bool box = wait_until([&] { return find_x_window(d, "Velmora提醒") != 0; }, 60000);
  gui_test::pump_for(300);
  gui_test::save_shot(gui_test::screenshot(), "launcher_with_tarvin_damaged_farm_db");
  EXPECT_TRUE(box) << launcher_log();
  EXPECT_TRUE(answer_box("Velmora提醒", 2000));
  EXPECT_EQ(count_lines_with(launcher_log(), "tab 1001: child process"), 1) << launcher_log();
  EXPECT_EQ(count_lines_with(launcher_log(), "ended before its window opened: start-up failed: the farm store " +
                                                 account + "/farm.db cannot be opened"),
            1)
      << launcher_log();
  EXPECT_EQ(count_lines_with(launcher_log(), "told: “农场主”的窗口没能打开"), 1) << launcher_log();
  // The damaged file is still there, as it was.
  EXPECT_EQ(test_support::read_file(account + "/farm.db"), std::string(4096, 'x'));
  // Its tab went: the account manager is the one browser shown.
  std::size_t browsers = 0;
  EXPECT_TRUE(one_browser_in_the_frame(d, &browsers)) << browsers;
  XCloseDisplay(d);
  key_in_launcher(XK_Escape);
  int code = -1;
  ASSERT_TRUE(kestin.wait_exit(60000, &code)) << launcher_log();
  EXPECT_EQ(code, 2);
}

}  // namespace
