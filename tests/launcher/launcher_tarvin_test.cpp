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

TEST_F(launcher_with_tarvin, account_manager_reports_without_deadlock_and_opens_a_farm_tab_placed_in_the_frame) {
  if (!std::filesystem::exists(test_support::binary_folder() + "/Tarvin")) GTEST_SKIP() << "no Tarvin in this build";
  // One stored account for the page to list (nickname: 农场主).
  const std::string data_home = platform::wide_to_utf8(platform::common_appdata_folder()) + "/velmora";
  std::filesystem::create_directories(data_home + "/conf/1000/kestin");
  std::ofstream(data_home + "/conf/1000/kestin/qqfarm_accounts.json")
      << R"([{"uid":1,"qq":"40001","pwd":"","name":"5Yac5Zy65Li7","headpic":"","lasttime":0}])";
  install where("Tarvin");
  // The farm page's outside addresses lead nowhere here.
  launcher_process kestin(where, {"VELMORA_SETTING_LOGIN_PAGE_URL=http://127.0.0.1:9/login",
                                  "VELMORA_SETTING_WRAPPER_SCRIPT_URL=http://127.0.0.1:9/wrapper.js"});
  const platform::HWND window = launcher_window(kestin.pid());
  ASSERT_NE(window, 0u) << launcher_log();
  ASSERT_TRUE(wait_until([] { return count_lines_with(launcher_log(), "tab 1000 child window") == 1; }, 20000))
      << launcher_log();
  Display* d = XOpenDisplay(nullptr);
  std::vector<gfx::rect> browsers;
  ASSERT_TRUE(wait_until(
      [&] {
        browsers = viewable_x_windows(d, "Velmora_Item_Browser");
        return browsers.size() == 1 && browsers[0] == gfx::rect::from_size(163 + 3, 170 + 33, 948, 648);
      },
      10000))
      << browsers.size();
  // Both sides still answer: a reminder shows.
  EXPECT_EQ(send_text(window, 200, L"账户管理已打开"), 1);

  // The page lists the stored account; its "打开" asks for the farm tab.
  gfx::image shot;
  const int bx = 163 + 3 + kOpenButtonX, by = 170 + 33 + kOpenButtonY;
  EXPECT_TRUE(wait_until(
      [&] {
        shot = gui_test::screenshot();
        return shot.pixel(bx, by) != gfx::rgb(255, 255, 255) && shot.pixel(bx, by) != 0;
      },
      20000));
  gui_test::pump_for(500);
  gui_test::save_shot(gui_test::screenshot(), "launcher_with_tarvin_account_manager");
  gui_test::click_at(bx, by);
  ASSERT_TRUE(wait_until([] { return count_lines_with(launcher_log(), "tab 1001 child window") == 1; }, 20000))
      << launcher_log();
  // The farm browser is shown in the frame; the account manager is hidden.
  EXPECT_TRUE(wait_until(
      [&] {
        browsers = viewable_x_windows(d, "Velmora_Item_Browser");
        return browsers.size() == 1 && browsers[0] == gfx::rect::from_size(163 + 3, 170 + 33, 948, 648);
      },
      10000))
      << browsers.size();
  // The launcher writes its line once the child has answered the place.
  EXPECT_TRUE(wait_until(
      [] { return count_lines_with(launcher_log(), "tab 1001 placed at 3, 33, 948 x 648") >= 1; }, 10000))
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
  const bool painted = wait_until(
      [&] {
        shot = gui_test::screenshot();
        stale = stale_points(shot);
        return stale.empty();
      },
      10000);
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

}  // namespace
