// The launcher as a real process on a private X server: its window, its
// single instance, its tabs and browser children (the stand-in), the
// reminders and the clean-up dialog, driven with real input.
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "platform/text.h"
#include "platform/ui/window.h"
#include "platform/winmsg/window_messages.h"
#include "tests/launcher/launcher_test_kit.h"
#include "tests/launcher/standin_faces.h"
#include "tests/platform/ui/gui_test.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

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
  ASSERT_TRUE(wait_until([&] { return find_x_window(d, "Tarvin", &place) != 0; }, 5000));
  EXPECT_EQ(place, gfx::rect::from_size(163, 170, 954, 684));
  XCloseDisplay(d);
  // The account manager's child reports and is placed inside the frame.
  std::map<long, std::vector<std::string>> logs;
  ASSERT_TRUE(wait_until(
      [&] {
        logs = child_logs(where);
        return logs.size() == 1 && has_line(logs.begin()->second, "show");
      },
      10000))
      << launcher_log();
  const auto& lines = logs.begin()->second;
  EXPECT_EQ(lines.front(), "account { \"isp\":\"velmora\",\"game\":\"main\",\"service\":\"default\",\"username\":\"tarvin\","
                           "\"nickname\":\"tarvin\",\"password\":\"\" }");
  EXPECT_TRUE(has_line(lines, "place 3 33 948 648"));
  gfx::image shot;
  const gfx::colour manager = standin_face("tarvin");
  ASSERT_TRUE(wait_until(
      [&] {
        shot = gui_test::screenshot();
        return shot.pixel(163 + 3 + 500, 170 + 33 + 300) == manager;
      },
      5000));
  gui_test::save_shot(shot, "launcher_account_manager");
  EXPECT_EQ(shot.pixel(163 + 3, 170 + 33), manager);
  EXPECT_EQ(shot.pixel(163 + 950, 170 + 680), manager);
  EXPECT_EQ(shot.pixel(163 + 1, 170 + 300), gfx::rgb(94, 218, 246));
  EXPECT_EQ(shot.pixel(163 + 600, 170 + 20), kFace);
}

}  // namespace
