// The dialogs' skin frame on real windows: its picture and outline, the
// close button's press and release, the hover reset, and missing pictures.
#include <cstdlib>

#include "common/orvia_err.h"
#include "platform/text.h"
#include "platform/ui/ui_records.h"
#include "tests/platform/ui/gui_test.h"
#include "ui/dialog_border_base.h"

using namespace platform::ui;
namespace gfx = platform::gfx;
using gui_test::recorder;

namespace {

// Puts the skin on real windows and checks it through screenshots, sent messages and real pointer
// input. The usual setup is the `skinned` pair: a recorder that takes the window's messages and a
// skin around the same window, whose button states and message counts are read once the message
// loop has run. Positions are screen pixels worked out from a 300 by 150 window at (100, 100) with
// a 28 px title and 4 px edges. The colours below are expected pixels of the pictures in this
// folder, so a changed theme has to be matched here.
const std::wstring kFolder = platform::utf8_to_wide(VELMORA_THEMES_DIR) + L"/default/dialog_board/";
const gfx::colour kDark = gfx::rgb(0x0C, 0x53, 0xA2);
const gfx::colour kLight = gfx::rgb(0xBE, 0xF7, 0xFD);
const gfx::colour kFace = gfx::rgb(0x2F, 0xA7, 0xEB);
const gfx::colour kEdge = gfx::rgb(0x53, 0xD2, 0xF5);
const gfx::colour kBottomFace = gfx::rgb(0x49, 0xCD, 0xF3);
const gfx::colour kBelow = gfx::rgb(0xC0, 0x20, 0x20);

class skin_frame : public gui_test::fixture {};

// The window is given the recorder's address, so `r` has to outlive it: callers destroy the window
// before the recorder leaves scope.
hwnd make_window(recorder& r, gfx::rect bounds, window_kind kind) {
  window_options options;
  options.kind = kind;
  options.bounds = bounds;
  options.handler = &r;
  return create_window(options);
}

// The destructor's body runs before the members go, so the window is destroyed while its recorder
// and skin still exist. The struct must stay where it was built, as the window holds the address
// of `content`.
struct skinned {
  recorder content;
  cube_ui::dialog_border_base skin;
  hwnd dialog = 0;
  explicit skinned(gfx::rect bounds, const std::wstring& caption = L"设置") {
    // Paints the client area white so that a probe can tell it from the frame. The message's first
    // parameter carries the canvas, and result 1 says the background is done.
    content.react = [](window& w, unsigned msg, wparam wp, lparam, lresult& result) {
      if (msg != WM_ERASEBKGND) return false;
      reinterpret_cast<gfx::canvas*>(wp)->fill_rect(w.client_rect(), gfx::rgb(255, 255, 255));
      result = 1;
      return true;
    };
    dialog = make_window(content, bounds, window_kind::dialog);
    skin.skin_from_folder(dialog, bounds, caption, kFolder);
  }
  ~skinned() { destroy_window(dialog); }
};

TEST_F(skin_frame, skinned_dialog_renders_its_edges_and_cuts_the_magenta_corners) {
  recorder below_r;
  below_r.react = [](window& w, unsigned msg, wparam wp, lparam, lresult& result) {
    if (msg != WM_ERASEBKGND) return false;
    reinterpret_cast<gfx::canvas*>(wp)->fill_rect(w.client_rect(), kBelow);
    result = 1;
    return true;
  };
  // Spans 80 to 419 across and 80 to 269 down, 20 px beyond the dialog on every side. A corner
  // pixel in this window's colour therefore shows that the corner is cut out of the dialog's
  // shape, not painted.
  const hwnd below = make_window(below_r, gfx::rect::from_size(80, 80, 340, 190), window_kind::top_level);
  gui_test::show_and_wait(below);
  skinned s(gfx::rect::from_size(100, 100, 300, 150));
  window* w = find_local_window(s.dialog);
  EXPECT_EQ(w->text(), L"设置");
  // 300 less two 4 px edges is 292 wide; 150 less the 28 px title and the 4 px bottom edge is 118
  // high.
  EXPECT_EQ(w->client_rect(), gfx::rect::from_size(0, 0, 300 - 8, 150 - 28 - 4));
  EXPECT_TRUE(w->has_region());
  gui_test::show_and_wait(s.dialog);
  const gfx::image shot = gui_test::screenshot();
  gui_test::save_shot(shot, "cube_ui_skinned_dialog");

  struct probe {
    const char* where;
    int x, y;
    gfx::colour expected;
  };
  // Right and bottom bounds are exclusive, so the last column is 399 and the last row 249. The
  // close button starts 39 px from the right bound and 6 px down, at (361, 106); its probe lies 2
  // px inside, at (363, 108).
  const probe probes[] = {
      {"caption top line", 100 + 150, 100, kDark},
      {"caption light line", 100 + 150, 101, kLight},
      {"caption face", 100 + 150, 100 + 20, kFace},
      {"left edge outer column", 100, 100 + 80, kDark},
      {"left edge second column", 101, 100 + 80, kEdge},
      {"left edge face", 102, 100 + 80, kFace},
      {"right edge outer column", 399, 100 + 80, kDark},
      {"right edge inner column", 398 - 1, 100 + 80, kFace},
      {"bottom edge last row", 100 + 150, 249, kDark},
      {"bottom edge middle rows", 100 + 150, 248, kBottomFace},
      {"client area", 100 + 150, 100 + 80, gfx::rgb(255, 255, 255)},
      {"top-left corner cut", 100, 100, kBelow},
      {"top-right corner cut", 399, 100, kBelow},
      {"bottom-left corner cut", 100, 249, kBelow},
      {"bottom-right corner cut", 399, 249, kBelow},
      {"close button face", 100 + 300 - 39 + 2, 100 + 6 + 2, kFace},
  };
  for (const probe& p : probes) EXPECT_EQ(shot.pixel(p.x, p.y), p.expected) << p.where;
  // The caption text is white ink on the face.
  int white = 0;
  // Counts pure white pixels in an 85 by 22 px part of the caption. Blended glyph edges don't
  // count, so the limit of 20 is kept low.
  for (int x = 135; x < 220; ++x) {
    for (int y = 106; y < 128; ++y) white += shot.pixel(x, y) == gfx::rgb(255, 255, 255);
  }
  EXPECT_GT(white, 20);
  // The recorder is a local of this test, so its window has to go before the test returns.
  destroy_window(below);
}

TEST_F(skin_frame, close_button_sends_wm_close_only_on_a_release_inside_it) {
  skinned s(gfx::rect::from_size(100, 100, 300, 150));
  gui_test::show_and_wait(s.dialog);
  // The point (369, 114), 8 px inside the button's top left corner.
  const int bx = 100 + 300 - 39 + 8, by = 100 + 6 + 8;
  // Pressed, then released outside: nothing sent, the button stays pressed.
  gui_test::pointer_to(bx, by);
  // State 1 is hover and 2 is pressed. The press below means nothing unless the pointer has
  // reached the button, hence the assertion.
  ASSERT_EQ(s.skin.buttons()[0].state, 1);
  gui_test::button(true);
  EXPECT_EQ(s.skin.buttons()[0].state, 2);
  gui_test::pointer_to(100 + 150, 100 + 80);
  gui_test::button(false);
  // Gives a wrongly sent close time to arrive; without the wait a count of zero would prove
  // little.
  gui_test::pump_for(100);
  EXPECT_EQ(s.content.count(WM_CLOSE), 0);
  EXPECT_TRUE(s.content.commands().empty());
  // Pressed and released inside: WM_CLOSE, which the dialog turns into
  // its Cancel command.
  gui_test::click_at(bx, by);
  gui_test::pump_until([&] { return s.content.count(WM_CLOSE) > 0; }, 1000);
  // Exactly one: the earlier press that ended outside must not add a second close.
  EXPECT_EQ(s.content.count(WM_CLOSE), 1);
  EXPECT_EQ(s.content.commands(), std::vector<unsigned>{IDCANCEL});
}

TEST_F(skin_frame, hover_shows_the_second_state_and_the_timer_resets_it_when_the_pointer_leaves_the_caption) {
  skinned s(gfx::rect::from_size(100, 100, 300, 150));
  gui_test::show_and_wait(s.dialog);
  gui_test::pointer_to(100 + 300 - 39 + 8, 100 + 6 + 8);
  EXPECT_EQ(s.skin.buttons()[0].state, 1);
  // Asked of the class, not of this one skin: a single hovered button is enough to make it false.
  EXPECT_FALSE(cube_ui::cube_border_skin::all_normal());
  // The state changes before the screen does, so the picture is polled until the hover colour
  // shows.
  EXPECT_TRUE(gui_test::pump_until(
      [] { return gui_test::screenshot().pixel(100 + 300 - 39 + 2, 100 + 6 + 2) == gfx::rgb(0xE0, 0x50, 0x40); }));
  // Straight out of the window: no non-client move tells the skin; the
  // timer does.
  gui_test::pointer_to(700, 700);
  ASSERT_TRUE(gui_test::pump_until([&] { return s.skin.buttons()[0].state == 0; }, 30000));
  EXPECT_TRUE(gui_test::pump_until([] { return gui_test::screenshot().pixel(100 + 300 - 39 + 2, 100 + 6 + 2) == kFace; }));
}

TEST_F(skin_frame, a_missing_frame_picture_raises_cube_ui_err_after_all_loads) {
  recorder r;
  const hwnd dialog = make_window(r, gfx::rect::from_size(100, 100, 300, 150), window_kind::dialog);
  cube_ui::dialog_border_base skin;
  cube_ui::cube_border_skin::image_set images;
  images.logo = kFolder + L"s_logo.BMP";
  images.title = kFolder + L"title.bmp";
  images.left = kFolder + L"no_left.BMP";
  images.right = kFolder + L"right.bmp";
  images.bottom = kFolder + L"bottom.BMP";
  try {
    // The error is expected to come after the last load, which the sizes below confirm: title and
    // right edge are there although the left one failed between them.
    skin.skin_window(dialog, L"设置", images);
    ADD_FAILURE() << "no error";
  } catch (const orvia::cube_ui_err& e) {
    EXPECT_EQ(std::wstring(e.msg()), L"路径图片加载失败!");
  }
  // Every picture was tried: the ones there are loaded.
  EXPECT_EQ(skin.title_height(), 28);
  EXPECT_EQ(skin.right_width(), 4);
  // A picture that did not load counts as zero width.
  EXPECT_EQ(skin.left_width(), 0);
  // The text names no picture: the skin keeps the paths for the caller.
  EXPECT_EQ(skin.unloaded_pictures(), std::vector<std::wstring>{kFolder + L"no_left.BMP"});
  // A folder without the close button's strip fails at the button, with
  // its path in the text.
  const std::wstring empty_folder = platform::utf8_to_wide(std::getenv("HOME")) + L"/";
  // A fresh skin, so its list of unloaded pictures holds just what this second attempt adds.
  cube_ui::dialog_border_base other;
  try {
    other.skin_from_folder(dialog, gfx::rect{}, L"设置", empty_folder);
    ADD_FAILURE() << "no error";
  } catch (const orvia::cube_ui_err& e) {
    EXPECT_EQ(std::wstring(e.msg()), empty_folder + L"close01.bmp路径图片加载失败!");
  }
  EXPECT_EQ(other.unloaded_pictures(), std::vector<std::wstring>{empty_folder + L"close01.bmp"});
  destroy_window(dialog);
}

TEST_F(skin_frame, frame_messages_follow_the_table) {
  skinned s(gfx::rect::from_size(100, 100, 300, 150), L"");
  window* w = find_local_window(s.dialog);
  EXPECT_EQ(w->text(), L"");
  // An empty caption leaves the window's own text empty; the default name is used for painting
  // alone.
  EXPECT_EQ(s.skin.painted_caption(), L"Velmora客户端");
  min_max_info info;
  send_message(s.dialog, WM_GETMINMAXINFO, 0, reinterpret_cast<lparam>(&info));
  // The minimum height is 300 even though this dialog was created 150 high.
  EXPECT_EQ(info.min_track_size.x, 300);
  EXPECT_EQ(info.min_track_size.y, 300);
  // Both replies matter: activation answers 0 and deactivation 1, and the skin's active flag
  // follows the parameter.
  EXPECT_EQ(send_message(s.dialog, WM_NCACTIVATE, 1), 0);
  EXPECT_TRUE(s.skin.active());
  EXPECT_EQ(send_message(s.dialog, WM_NCACTIVATE, 0), 1);
  EXPECT_FALSE(s.skin.active());
  // The caption band is HTCAPTION; the client stays client.
  EXPECT_EQ(send_message(s.dialog, WM_NCHITTEST, 0, make_point_lparam(100 + 150, 100 + 10)), HTCAPTION);
  EXPECT_EQ(send_message(s.dialog, WM_NCHITTEST, 0, make_point_lparam(100 + 150, 100 + 2)), HTBORDER);
  EXPECT_EQ(send_message(s.dialog, WM_NCHITTEST, 0, make_point_lparam(100 + 150, 100 + 80)), HTCLIENT);
  // Without a maximise button, a double click and 6025 do nothing.
  send_message(s.dialog, WM_NCLBUTTONDBLCLK, HTCAPTION, make_point_lparam(100 + 150, 100 + 10));
  // The reply is 1 although nothing is maximised, so the reply alone doesn't tell whether the
  // window changed.
  EXPECT_EQ(send_message(s.dialog, cube_ui::msg_maximize), 1);
  EXPECT_FALSE(s.skin.maximised());
  // No system menu: the right button is swallowed.
  s.content.seen.clear();
  send_message(s.dialog, WM_NCRBUTTONDOWN, HTCAPTION, make_point_lparam(100 + 150, 100 + 10));
  EXPECT_EQ(s.content.count(WM_NCRBUTTONDOWN), 0);
}

// A frame with maximise and restore buttons (the close button's strip
// stands in for their pictures).
struct maximisable_skin : cube_ui::dialog_border_base {
  void add_caption_buttons(const gfx::rect& place, const std::wstring& folder) override {
    // The base goes first so that the close button keeps index 0; maximise then gets 1 and restore
    // 2, the indexes the test reads.
    dialog_border_base::add_caption_buttons(place, folder);
    // Both buttons share one place and differ in the last argument, 1 here and 0 for restore. Just
    // one of the pair may be visible at a time.
    add_caption_button(60, 6, cube_ui::msg_maximize, folder + L"close01.bmp", 3, 1);
    add_caption_button(60, 6, cube_ui::msg_restore, folder + L"close01.bmp", 3, 0);
  }
};

TEST_F(skin_frame, maximise_and_restore_swap_their_buttons) {
  recorder r;
  const hwnd dialog = make_window(r, gfx::rect::from_size(100, 100, 300, 150), window_kind::dialog);
  maximisable_skin skin;
  skin.skin_from_folder(dialog, gfx::rect{}, L"自动升级", kFolder);
  ASSERT_TRUE(skin.maximisable());
  gui_test::show_and_wait(dialog);
  EXPECT_EQ(send_message(dialog, cube_ui::msg_maximize), 1);
  EXPECT_TRUE(skin.maximised());
  EXPECT_EQ(skin.buttons()[1].visible, 0);
  EXPECT_EQ(skin.buttons()[2].visible, 1);
  // Read again because maximising moved the window; the double click below has to be aimed from
  // the new corner.
  const gfx::rect r_max = find_local_window(dialog)->window_rect();
  EXPECT_GE(r_max.left, 0);
  EXPECT_LE(r_max.right, 1280);
  EXPECT_LE(r_max.bottom, 1024);
  // A double click on the caption restores.
  send_message(dialog, WM_NCLBUTTONDBLCLK, HTCAPTION, make_point_lparam(r_max.left + 150, r_max.top + 10));
  EXPECT_FALSE(skin.maximised());
  EXPECT_EQ(skin.buttons()[1].visible, 1);
  EXPECT_EQ(skin.buttons()[2].visible, 0);
  destroy_window(dialog);
}

}  // namespace
