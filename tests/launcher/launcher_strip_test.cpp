// The launcher's caption strip as a person sees it, on the test's screen:
// tab captions in a full strip.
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

TEST_F(launcher_strip, caption_of_a_narrow_tab_ran_under_its_close_glyph) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  for (int i = 1; i <= 9; ++i) {
    ASSERT_TRUE(ask_new_tab(kestin.manager, farm_account("long" + std::to_string(i), "一个很长很长的农场账户名称")));
  }
  ASSERT_NE(wait_child(kestin.where, "long9", "show", 15000).window, 0u) << launcher_log();
  // Ten tabs of 104 pixels, 80 apart; the sixth selected, on top of its
  // neighbours. Its close box, 12 x 12 at 15 from its right edge, shows
  // only its own colours: white face, frame and the grey cross.
  const int left = 163 + 3 + 5 * 80;
  gui_test::click_at(left + 30, 170 + 20);
  ASSERT_TRUE(wait_until([&] { return has_line(find_child(kestin.where, "long5").lines, "show"); }, 15000));
  gui_test::pump_for(500);
  const gfx::image shot = gui_test::screenshot();
  gui_test::save_shot(shot, "launcher_ten_tabs_long_captions");
  int foreign = 0;
  const int box_left = left + 104 - 12 - 15;
  for (int y = 170 + 13; y < 170 + 25; ++y) {
    for (int x = box_left; x < box_left + 12; ++x) {
      const gfx::colour c = shot.pixel(x, y);
      foreign += c != gfx::rgb(255, 255, 255) && c != gfx::rgb(0x0C, 0x53, 0xA2) && c != gfx::rgb(0x51, 0x51, 0x51);
    }
  }
  EXPECT_EQ(foreign, 0);
  // Its caption is there, shortened, left of the box.
  int ink = 0;
  for (int x = left + 6 + 16; x < box_left - 2; ++x) {
    for (int y = 170 + 14; y < 170 + 26; ++y) ink += shot.pixel(x, y) != gfx::rgb(255, 255, 255);
  }
  EXPECT_GT(ink, 20);
}

}  // namespace
