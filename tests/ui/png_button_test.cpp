// The launcher's image button on a real window: what it reports to its
// parent, which picture it draws, and the About box.
#include <gtk/gtk.h>

#include "platform/text.h"
#include "tests/platform/ui/gui_test.h"
#include "ui/about_dlg.h"
#include "ui/png_button.h"

using namespace platform::ui;
namespace gfx = platform::gfx;
using gui_test::recorder;

namespace {

const std::wstring kRemind = platform::utf8_to_wide(VELMORA_THEMES_DIR) + L"/kestin/dialog_board/Remind/";
const gfx::colour kNormal = gfx::rgb(0x99, 0x99, 0x99);   // close02.png
const gfx::colour kPressed = gfx::rgb(0xE0, 0x50, 0x40);  // close01.png
const gfx::colour kHover = gfx::rgb(0x31, 0xA8, 0xEC);    // icon.png

class png_buttons : public gui_test::fixture {};

// The window is given a pointer to the recorder, so the recorder must outlive it; the tests
// destroy the parent at their end, while the recorder still exists.
hwnd parent_window(recorder& r, gfx::rect bounds) {
  window_options options;
  options.bounds = bounds;
  options.handler = &r;
  return create_window(options);
}

// Draws the button into a black picture, apart from the screen, and returns one pixel. (30, 25)
// lies inside a 16 x 16 button at (20, 20), which covers x and y 20 to 35, so black means that
// nothing was drawn. draw() must return 1 in either case.
gfx::colour drawn(cube_ui::png_button& b) {
  gfx::image picture = gfx::image::blank(100, 100, gfx::rgb(0, 0, 0));
  {
    gfx::canvas c(picture);
    EXPECT_EQ(b.draw(c), 1);
  }
  return picture.pixel(30, 25);
}

TEST_F(png_buttons, press_reports_at_once_release_nothing_and_leave_clears_both_flags) {
  recorder parent_r;
  const hwnd parent = parent_window(parent_r, gfx::rect::from_size(300, 300, 200, 150));
  cube_ui::png_button button(parent, 20, 20, 2, kRemind + L"close02.png", kRemind + L"close01.png",
                             kRemind + L"icon.png");
  // No size is passed in: the 16 x 16 comes from the picture.
  EXPECT_EQ(button.rect(), gfx::rect::from_size(20, 20, 16, 16));
  ASSERT_TRUE(is_window(button.control()));
  EXPECT_EQ(find_local_window(button.control())->control_id(), cube_ui::png_button::control_id);
  EXPECT_EQ(find_local_window(button.control())->text(), L"CUBE");
  gui_test::show_and_wait(parent);
  EXPECT_EQ(drawn(button), kNormal);

  // The pointer works in screen coordinates: the parent stands at (300, 300), so this is 5 pixels
  // inside the button.
  gui_test::pointer_to(300 + 25, 300 + 25);
  ASSERT_GE(parent_r.count(WM_MOUSEMOVE), 1);
  // The button passes the move on to its parent with its own id, 2, as wp.
  EXPECT_EQ(parent_r.all(WM_MOUSEMOVE).back().wp, 2u);
  EXPECT_TRUE(button.hover());
  EXPECT_EQ(drawn(button), kHover);

  gui_test::button(true);
  EXPECT_TRUE(button.pressed());
  EXPECT_EQ(parent_r.commands(), std::vector<unsigned>{2}) << "reported on the press";
  EXPECT_EQ(drawn(button), kPressed);
  gui_test::button(false);
  // Leaves time for a late command, which would then show up as a second entry below.
  gui_test::pump_for(50);
  EXPECT_FALSE(button.pressed());
  EXPECT_EQ(parent_r.commands(), std::vector<unsigned>{2}) << "the release sends nothing";

  // Now the button is held while the pointer leaves and let go outside, so no release over the
  // button is there to clear the pressed flag; the leave has to do it.
  gui_test::button(true);
  gui_test::pointer_to(300 + 150, 300 + 100);
  gui_test::button(false);
  gui_test::pump_until([&] { return parent_r.count(WM_MOUSELEAVE) > 0; }, 1000);
  ASSERT_GE(parent_r.count(WM_MOUSELEAVE), 1);
  for (const auto& e : parent_r.all(WM_MOUSELEAVE)) EXPECT_EQ(e.wp, 2u);
  EXPECT_FALSE(button.hover());
  EXPECT_FALSE(button.pressed());
  EXPECT_EQ(drawn(button), kNormal);
  destroy_window(parent);
}

TEST_F(png_buttons, missing_pictures_give_an_empty_button_that_draws_nothing) {
  recorder parent_r;
  const hwnd parent = parent_window(parent_r, gfx::rect::from_size(300, 300, 200, 150));
  cube_ui::png_button button(parent, 20, 20, 2, kRemind + L"none.png", kRemind + L"none.png", kRemind + L"none.png");
  // The place is kept and the size is 0 by 0, as there is no picture to take it from.
  EXPECT_EQ(button.rect(), gfx::rect::from_size(20, 20, 0, 0));
  EXPECT_EQ(drawn(button), gfx::rgb(0, 0, 0));
  destroy_window(parent);
}

TEST_F(png_buttons, unsubclass_gives_the_control_back_unless_another_handler_came_after) {
  recorder parent_r, later;
  const hwnd parent = parent_window(parent_r, gfx::rect::from_size(300, 300, 200, 150));
  cube_ui::png_button button(parent, 20, 20, 2, kRemind + L"close02.png", kRemind + L"close01.png",
                             kRemind + L"icon.png");
  window* control = find_local_window(button.control());
  // The recorder is put on after the button, so the button's handler is no longer the latest one
  // on the control.
  control->subclass(&later);
  // Without force the button leaves the chain alone and returns 0. With force it takes itself out
  // from under the later handler and returns the control's handle.
  EXPECT_EQ(button.unsubclass(false), 0u);
  EXPECT_TRUE(control->is_subclassed_by(&button));
  EXPECT_EQ(button.unsubclass(true), button.control());
  EXPECT_FALSE(control->is_subclassed_by(&button));
  destroy_window(parent);
}

TEST_F(png_buttons, about_box_is_centred_on_its_parent_and_ends_with_ok) {
  recorder parent_r;
  const hwnd parent = parent_window(parent_r, gfx::rect::from_size(200, 200, 600, 400));
  gui_test::show_and_wait(parent);
  CAboutDlg about;
  // The timer's lambda captures nothing, so the dialog and what is seen of it pass through
  // statics. The reading is done while the dialog is up, and the click on OK then ends do_modal.
  static CAboutDlg* running;
  static gfx::rect seen;
  static std::wstring title;
  running = &about;
  g_timeout_add(300, [](gpointer) -> gboolean {
    gui_test::pump_for(100);
    window* w = find_local_window(running->handle());
    if (w) {
      seen = w->window_rect();
      title = w->text();
      const gfx::rect ok = find_local_window(w->child_by_id(IDOK))->window_rect();
      gui_test::click_at(ok.left + 10, ok.top + 10);
    }
    return G_SOURCE_REMOVE;
  }, nullptr);
  EXPECT_EQ(about.do_modal(parent), IDOK);
  EXPECT_EQ(title, L"About");
  // The parent is 600 x 400 at (200, 200), so its centre is (500, 400), and the box's centre must
  // be the same point whatever its size.
  EXPECT_EQ(seen.left + seen.width() / 2, 200 + 300);
  EXPECT_EQ(seen.top + seen.height() / 2, 200 + 200);
  destroy_window(parent);
}

}  // namespace
