// The skinned text button and the owner-drawn picture button on a real
// dialog, clicked through the X server.
#include "platform/text.h"
#include "tests/platform/ui/gui_test.h"
#include "ui/cube_button.h"
#include "ui/cube_text_button.h"

using namespace platform::ui;
namespace gfx = platform::gfx;
using gui_test::recorder;

namespace {

const std::wstring kTheme = platform::utf8_to_wide(VELMORA_THEMES_DIR) + L"/default/";
const gfx::colour kNormalFace = gfx::rgb(0xE8, 0xF4, 0xFC);
const gfx::colour kHoverFace = gfx::rgb(0xD0, 0xEC, 0xFF);

class skin_buttons : public gui_test::fixture {};

hwnd make_dialog(recorder& r, gfx::rect bounds) {
  window_options options;
  options.kind = window_kind::dialog;
  options.bounds = bounds;
  options.handler = &r;
  return create_window(options);
}

// Makes a bare owner-drawn control of the given size. It gets its look and behaviour when a test
// attaches a button object with subclass_window.
hwnd owner_drawn(hwnd parent, int id, gfx::rect bounds) {
  window_options options;
  options.kind = window_kind::control;
  options.control = control_kind::owner_draw_button;
  options.parent = parent;
  options.control_id = id;
  options.bounds = bounds;
  return create_window(options);
}

TEST_F(skin_buttons, text_button_takes_one_state_of_the_strip_and_clicks_only_when_released_over_itself) {
  recorder r;
  const hwnd dialog = make_dialog(r, gfx::rect::from_size(200, 200, 300, 200));
  // The control is made 100 x 40 on purpose unlike the strip: attaching the button has to shrink
  // it to one state, 59 x 21. Its corner stays at 200 + 40 and 200 + 50 on the screen.
  const hwnd control = owner_drawn(dialog, IDOK, gfx::rect::from_size(40, 50, 100, 40));
  cube_ui::cube_text_button button(L"确定", kTheme + L"text_btn_small.BMP", L"确定", gfx::rgb(0x43, 0x64, 0x6A), 16, 14);
  ASSERT_TRUE(button.subclass_window(control));
  EXPECT_EQ(button.state_width(), 59);
  EXPECT_EQ(button.state_height(), 21);
  EXPECT_EQ(find_local_window(control)->window_rect(), gfx::rect::from_size(240, 250, 59, 21));
  gui_test::show_and_wait(dialog);

  // Hover shows the second state, leaving the first again.
  gui_test::pointer_to(240 + 3, 250 + 3);
  // The screen is read after the button says which state it drew last, so the picture is not taken
  // before the repaint. State 0 is normal, and 1 is hover.
  gui_test::pump_until([&] { return button.last_drawn_state() == 1; }, 1000);
  EXPECT_EQ(gui_test::screenshot().pixel(240 + 3, 250 + 3), kHoverFace);
  gui_test::pointer_to(100, 100);
  gui_test::pump_until([&] { return button.last_drawn_state() == 0; }, 1000);
  EXPECT_EQ(gui_test::screenshot().pixel(240 + 3, 250 + 3), kNormalFace);

  // Pressed and released outside: no command.
  gui_test::pointer_to(240 + 20, 250 + 10);
  gui_test::button(true);
  // The pointer leaves with the button held, so the release happens over the dialog and must not
  // count as a click.
  gui_test::pointer_to(240 + 150, 250 + 100);
  gui_test::button(false);
  gui_test::pump_for(100);
  EXPECT_TRUE(r.commands().empty());
  // Pressed and released over itself: IDOK with BN_CLICKED.
  gui_test::click_at(240 + 20, 250 + 10);
  gui_test::pump_until([&] { return !r.commands().empty(); }, 1000);
  // One command in total: the press that was let go outside must not turn up late beside the real
  // click.
  ASSERT_EQ(r.commands(), std::vector<unsigned>{IDOK});
  EXPECT_EQ(high_word(r.all(WM_COMMAND)[0].wp), BN_CLICKED);
  destroy_window(dialog);
}

TEST_F(skin_buttons, text_button_with_a_missing_strip_shows_only_its_text) {
  // No window is needed here: the sizes are known from the constructor, and a strip that can't be
  // loaded gives 0 by 0.
  cube_ui::cube_text_button button(L"取 消", kTheme + L"no_such.BMP", L"", gfx::rgb(0, 0, 0), 16, 14);
  EXPECT_EQ(button.state_width(), 0);
  EXPECT_EQ(button.state_height(), 0);
}

TEST_F(skin_buttons, owner_drawn_button_shows_pressed_while_held_and_normal_when_the_pointer_leaves_the_press) {
  recorder r;
  const hwnd dialog = make_dialog(r, gfx::rect::from_size(200, 200, 300, 200));
  // The control is 32 x 32 and the pictures are 16 wide, so they have to be stretched to fill it.
  const hwnd control = owner_drawn(dialog, 10001, gfx::rect::from_size(40, 50, 32, 32));
  cube_ui::cube_button button;
  // The button is attached before its pictures are loaded, and both are done before the dialog is
  // shown.
  ASSERT_TRUE(button.subclass_window(control));
  const std::wstring folder = kTheme + L"MessageBox/";
  // unfold (light) as normal and hover, retracting (face) as pressed.
  EXPECT_TRUE(button.load_states(folder + L"unfold.bmp", folder + L"retracting.bmp", folder + L"unfold.bmp"));
  EXPECT_EQ(button.normal_width(), 16);
  gui_test::show_and_wait(dialog);
  const int x = 240 + 5, y = 250 + 5;
  const gfx::colour normal = gfx::rgb(0x53, 0xD2, 0xF5), pressed = gfx::rgb(0x2F, 0xA7, 0xEB);
  EXPECT_EQ(gui_test::screenshot().pixel(x, y), normal) << "stretched over the whole control";

  gui_test::pointer_to(x, y);
  gui_test::button(true);
  gui_test::pump_until([&] { return button.last_drawn_state() == 2; }, 1000);
  EXPECT_EQ(button.last_drawn_state(), 2);
  EXPECT_EQ(gui_test::screenshot().pixel(x, y), pressed);
  // The button is still held as the pointer leaves, yet the normal picture has to come back at
  // once and not wait for the release. That release, outside the control, then sends no command.
  gui_test::pointer_to(240 + 150, 250 + 100);
  gui_test::pump_until([&] { return button.last_drawn_state() == 0; }, 1000);
  EXPECT_EQ(button.last_drawn_state(), 0);
  EXPECT_EQ(gui_test::screenshot().pixel(x, y), normal);
  gui_test::button(false);
  gui_test::pump_for(100);
  EXPECT_TRUE(r.commands().empty());
  destroy_window(dialog);
}

}  // namespace
