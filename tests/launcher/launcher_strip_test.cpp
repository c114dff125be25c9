// The launcher's caption strip as a person sees it, on the test's screen:
// tab captions in a full strip, and buttons whose pictures are damaged.
#include <X11/Xlib.h>
#include <X11/keysym.h>
// Xlib's None and Bool would hide GoogleTest's own.
#undef None
#undef Bool

#include <string>

#include "tests/launcher/launcher_test_kit.h"
#include "tests/platform/ui/gui_test.h"

using namespace launcher_test;

namespace {

class launcher_strip : public gui_test::fixture {};

TEST_F(launcher_strip, damaged_strip_pictures_are_logged_and_drawn_as_plain_buttons) {
  install where;
  where.damage_picture("dialog_board/game_browser/close.png");
  where.damage_picture("dialog_board/game_browser/moreoption.png");
  launcher_process kestin(where);
  ASSERT_NE(launcher_window(kestin.pid()), 0u) << launcher_log();
  ASSERT_NE(wait_child(where, "tarvin", "show").window, 0u) << launcher_log();
  const std::string log = launcher_log();
  EXPECT_EQ(count_lines_with(log, "strip picture unreadable, drawn as a plain button: "), 2) << log;
  for (const char* name : {"game_browser/close.png", "game_browser/moreoption.png"}) {
    EXPECT_EQ(count_lines_with(log, name), 1) << name;
  }
  // Both buttons show where they belong (W - 53 and W - 119, y 1).
  gfx::image shot;
  const auto drawn = [&](int x_from_right) {
    int marks = 0;
    for (int x = 163 + 954 - x_from_right; x < 163 + 954 - x_from_right + 31; ++x) {
      for (int y = 170 + 1; y < 170 + 21; ++y) marks += shot.pixel(x, y) == gfx::rgb(255, 255, 255);
    }
    return marks;
  };
  EXPECT_TRUE(wait_until(
      [&] {
        shot = gui_test::screenshot();
        return drawn(53) > 20 && drawn(119) > 20;
      },
      60000));
  gui_test::save_shot(shot, "launcher_plain_strip_buttons");
  // The plain close button closes the launcher.
  gui_test::pointer_to(163 + 954 - 53 + 10, 170 + 8);
  gui_test::click_at(163 + 954 - 53 + 15, 170 + 10);
  int code = -1;
  ASSERT_TRUE(kestin.wait_exit(60000, &code)) << launcher_log();
  EXPECT_EQ(code, 2);
}

TEST_F(launcher_strip, caption_of_a_narrow_tab_stays_clear_of_its_close_box) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  for (int i = 1; i <= 9; ++i) {
    ASSERT_TRUE(ask_new_tab(kestin.manager, farm_account("long" + std::to_string(i), "一个很长很长的农场账户名称")));
  }
  ASSERT_NE(wait_child(kestin.where, "long9", "show", 60000).window, 0u) << launcher_log();
  // Ten tabs of 104 pixels, 80 apart; the sixth selected, on top of its
  // neighbours. Its close box, 12 x 12 at 15 from its right edge, shows
  // only its own colours: white face, frame and the grey cross.
  const int left = 163 + 3 + 5 * 80;
  ASSERT_TRUE(act_until([&] { gui_test::click_at(left + 30, 170 + 20); },
                        [&] { return has_line(find_child(kestin.where, "long5").lines, "show"); }))
      << launcher_log();
  const int box_left = left + 104 - 12 - 15;
  int foreign = 0, ink = 0;
  const auto look = [&] {
    const gfx::image shot = gui_test::screenshot();
    foreign = 0;
    for (int y = 170 + 13; y < 170 + 25; ++y) {
      for (int x = box_left; x < box_left + 12; ++x) {
        const gfx::colour c = shot.pixel(x, y);
        foreign += c != gfx::rgb(255, 255, 255) && c != gfx::rgb(0x0C, 0x53, 0xA2) && c != gfx::rgb(0x51, 0x51, 0x51);
      }
    }
    // Its caption is there, shortened, left of the box.
    ink = 0;
    for (int x = left + 6 + 16; x < box_left - 2; ++x) {
      for (int y = 170 + 14; y < 170 + 26; ++y) ink += shot.pixel(x, y) != gfx::rgb(255, 255, 255);
    }
    return foreign == 0 && ink > 20;
  };
  // The launcher repaints in its own time: look until the tab is drawn.
  wait_until(look, 30000);
  gui_test::save_shot(gui_test::screenshot(), "launcher_ten_tabs_long_captions");
  EXPECT_EQ(foreign, 0);
  EXPECT_GT(ink, 20);
}

}  // namespace
