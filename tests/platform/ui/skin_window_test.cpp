// A window drawn with the generated theme's frame: its shape from the key
// colour, its picture as a person sees it (screenshots), Chinese included.
#include <gtk/gtk.h>

#include "platform/gfx/canvas.h"
#include "platform/gfx/region.h"
#include "platform/ui/ui_records.h"
#include "tests/platform/ui/gui_test.h"

using namespace platform::ui;
namespace gfx = platform::gfx;
using gui_test::recorder;

namespace {

// Builds a dialog whose frame comes from the theme's bitmaps and checks it from outside, by pixels
// of the screen and by XTest input. skinned_dialog creates a window that answers to a recorder,
// puts a test_skin in front of it and resizes it, so that the skin sets the client area and the
// region. One routine draws the frame both for the screen and for the mask behind the region,
// which keeps picture and shape in step. What the skin does not answer goes on to the recorder,
// where the tests paint, hit-test and count messages.
const std::string kFrameFolder = std::string(VELMORA_THEMES_DIR) + "/default/dialog_board/";
const gfx::colour kDark = gfx::rgb(0x0C, 0x53, 0xA2);
const gfx::colour kFace = gfx::rgb(0x2F, 0xA7, 0xEB);
const gfx::colour kButtonFace = gfx::rgb(0xE8, 0xF4, 0xFC);

// A frame from the theme's five pictures, with the close button: the
// non-client area is the frame, the client area what is inside it.
struct test_skin : message_handler {
  // The file names differ in letter case (.bmp, .BMP); they are kept as the theme has them, since
  // a case-sensitive file system tells them apart.
  gfx::image title = gfx::image::load(kFrameFolder + "title.bmp");
  gfx::image left = gfx::image::load(kFrameFolder + "left.BMP");
  gfx::image right = gfx::image::load(kFrameFolder + "right.bmp");
  gfx::image bottom = gfx::image::load(kFrameFolder + "bottom.BMP");
  gfx::image close = gfx::image::load(kFrameFolder + "close01.bmp");
  std::wstring caption;

  // Each edge: its picture's ends at their places, the one-pixel strip
  // repeated in between.
  void draw_frame(gfx::canvas& c, int w, int h) const {
    // The pictures set the frame's thickness. The tests below count on a left edge 4 columns wide
    // and a title 28 rows high.
    const int th = title.height(), lw = left.width(), rw = right.width(), bh = bottom.height();
    // Column 0 of the title fills the run between the side edges. The remaining columns are then
    // drawn once, ending where the right edge begins, so they must come second to lie over the
    // fill.
    for (int x = lw; x < w - rw; ++x) c.blit(title, x, 0, gfx::rect{0, 0, 1, th});
    c.blit(title, w - rw - (title.width() - 1), 0, gfx::rect{1, 0, title.width(), th});
    for (gfx::image const* edge : {&left, &right}) {
      const int x = edge == &left ? 0 : w - rw;
      // A side picture L rows high has three parts: rows 0 to th-1 beside the title, row th to
      // repeat, and the last L-th-1 rows for the lower end. With th 28, L 60 and a window 150
      // high, the lower end is 31 rows and starts at 119, and row 28 is repeated for y 28 to 118:
      // 28 + 91 + 31 = 150.
      const int L = edge->height();
      c.blit(*edge, x, 0, gfx::rect{0, 0, edge->width(), th});
      for (int y = th; y < h - (L - th - 1); ++y) c.blit(*edge, x, y, gfx::rect{0, th, edge->width(), th + 1});
      c.blit(*edge, x, h - (L - th - 1), gfx::rect{0, th + 1, edge->width(), L});
    }
    // The bottom spans the gap between the side edges from its column 0 alone; the lower corners
    // belong to the side pictures.
    for (int x = lw; x < w - rw; ++x) c.blit(bottom, x, h - bh, gfx::rect{0, 0, 1, bh});
  }

  // The mask starts black, which is not the key colour, so the client area that draw_frame leaves
  // untouched stays part of the window. Magenta pixels of the frame drop out of the region.
  gfx::region shape(int w, int h) const {
    gfx::image mask = gfx::image::blank(w, h, gfx::rgb(0, 0, 0));
    {
      // The inner scope ends the canvas before the mask's pixels are read.
      gfx::canvas c(mask);
      draw_frame(c, w, h);
    }
    return gfx::region::from_key_colour(mask, gfx::magenta);
  }

  bool handle_message(window& w, unsigned msg, wparam wp, lparam lp, lresult& result) override {
    const gfx::rect outer = w.window_rect();
    switch (msg) {
      case WM_NCCALCSIZE: {
        // rects[0] comes in as the window's rectangle and goes out as the client's. For a window
        // 300 x 150 at (100, 100), with 4 columns at the left and 28 rows on top, the client area
        // starts at (104, 128).
        auto* p = reinterpret_cast<nc_calc_size*>(lp);
        p->rects[0] = gfx::rect{p->rects[0].left + left.width(), p->rects[0].top + title.height(),
                                p->rects[0].right - right.width(), p->rects[0].bottom - bottom.height()};
        result = 0;
        return true;
      }
      case WM_NCPAINT: {
        // The wparam carries the canvas to paint on, with its origin at the window's corner, not
        // at the client area's.
        auto& c = *reinterpret_cast<gfx::canvas*>(wp);
        draw_frame(c, outer.width(), outer.height());
        // Caption and button go on after the frame, or the title strip would cover them. The text
        // box stops 60 short of the right side, clear of the button, which starts at 39 from it.
        c.draw_text(caption, gfx::rect{35, 6, outer.width() - 60, title.height()},
                    gfx::font{L"Arial", 14, 700}, gfx::rgb(255, 255, 255), gfx::text_single_line);
        // The close picture holds three states side by side; the first third is the one drawn.
        const int state_width = close.width() / 3;
        c.blit_keyed(close, outer.width() - 39, 6, gfx::rect{0, 0, state_width, close.height()}, gfx::magenta);
        result = 0;
        return true;
      }
      case WM_NCHITTEST: {
        // The hit test brings screen coordinates, so the window's corner is taken off first. In a
        // window 300 wide at (300, 300), a press at (450, 315) becomes (150, 15) and counts as
        // caption. The side edges and the top five rows are not answered here, which leaves them
        // to the recorder's react.
        const int x = x_of(lp) - outer.left, y = y_of(lp) - outer.top;
        if (x >= left.width() && x < outer.width() - right.width() && y >= 5 && y < title.height()) {
          result = HTCAPTION;
          return true;
        }
        return false;
      }
      case WM_SIZE:
        w.set_region(nullptr);
        {
          // The region covers the frame as well as the client area, so it is made from the
          // window's outer size.
          const gfx::region r = shape(outer.width(), outer.height());
          w.set_region(&r);
        }
        // False although the work is done: the recorder behind the skin must see WM_SIZE too,
        // since the resize test counts it there.
        return false;
      default:
        return false;
    }
  }
};

// The fixture's SetUp fails fatally when the window layer cannot start, and googletest then skips
// the test body.
class skinned_windows : public gui_test::fixture {};

// The window is given the addresses of both handlers, so the caller must keep skin and content
// alive until the dialog is destroyed. Messages sent during creation reach content alone, because
// the skin is attached afterwards. The dialog comes back not yet shown, so a test can still add
// controls.
hwnd skinned_dialog(test_skin& skin, recorder& content, gfx::rect bounds) {
  window_options options;
  options.kind = window_kind::dialog;
  options.title = L"设置";
  options.bounds = bounds;
  options.handler = &content;
  const hwnd h = create_window(options);
  window* w = find_local_window(h);
  skin.caption = L"设置";
  w->subclass(&skin);
  // As the designed frame does when attached: new client area, new shape.
  w->move(bounds.left, bounds.top, bounds.width() + 1, bounds.height());
  // The move before this one made the window a column wider, so this one is a real size change as
  // well, and the shape is computed for the final size: 200, then 201, then 200.
  w->move(bounds.left, bounds.top, bounds.width(), bounds.height());
  return h;
}

TEST_F(skinned_windows, theme_frame_pictures_are_there) {
  test_skin skin;
  EXPECT_FALSE(skin.title.empty());
  EXPECT_FALSE(skin.left.empty());
  EXPECT_FALSE(skin.right.empty());
  EXPECT_FALSE(skin.bottom.empty());
  // draw_frame puts this pixel at the window's own (0, 0); its magenta is what cuts the corner out
  // of the shape.
  EXPECT_EQ(skin.left.pixel(0, 0), gfx::magenta);
}

// Two windows share the same bounds, the plain one shown first and the skinned one after it. A
// click on a cut corner must reach the plain window, a click elsewhere the skinned one.
TEST_F(skinned_windows, key_colour_region_makes_the_magenta_corners_transparent_to_input) {
  recorder below;
  window_options options;
  options.bounds = gfx::rect::from_size(500, 500, 200, 160);
  options.handler = &below;
  const hwnd under = create_window(options);
  gui_test::show_and_wait(under);

  test_skin skin;
  recorder content;
  const hwnd dialog = skinned_dialog(skin, content, gfx::rect::from_size(500, 500, 200, 160));
  gui_test::show_and_wait(dialog);
  // Set by the skin's WM_SIZE inside skinned_dialog; without a region the corner probes would mean
  // nothing.
  ASSERT_TRUE(find_local_window(dialog)->has_region());

  struct probe {
    const char* where;
    int x, y;
    bool reaches_skinned;
  };
  // The points are screen coordinates. The windows span 500 to 699 across and 500 to 659 down, so
  // the corner probes hit the outermost pixels.
  const probe probes[] = {
      {"top-left corner", 500, 500, false},   {"top-right corner", 699, 500, false},
      {"bottom-left corner", 500, 659, false}, {"bottom-right corner", 699, 659, false},
      {"client area", 600, 580, true},        {"left edge", 500, 560, true},
  };
  for (const probe& p : probes) {
    // Both records start empty for each probe, so an earlier click cannot count for a later point.
    below.seen.clear();
    content.seen.clear();
    gui_test::click_at(p.x, p.y);
    gui_test::pump_for(50);
    // A press on the frame arrives as the non-client message and one inside as the client message;
    // either shows that the skinned window took it.
    const bool skinned_got = content.count(WM_LBUTTONDOWN) + content.count(WM_NCLBUTTONDOWN) > 0;
    const bool below_got = below.count(WM_LBUTTONDOWN) > 0;
    EXPECT_EQ(skinned_got, p.reaches_skinned) << p.where;
    EXPECT_EQ(below_got, !p.reaches_skinned) << p.where;
  }
  destroy_window(dialog);
  destroy_window(under);
}

TEST_F(skinned_windows, screenshot_of_a_skinned_dialog_with_chinese_text_shows_frame_button_and_glyphs) {
  const std::wstring text = L"清理完毕，缓存已删除";
  // Both the drawing and the glyph checks use this one font, so the cell width measured below fits
  // the text on the screen.
  const gfx::font text_font{L"新宋体", 14, 400};
  // Every character has a glyph in the font the alias picks.
  ASSERT_EQ(gfx::canvas::missing_glyphs(text, text_font), 0);
  ASSERT_EQ(gfx::canvas::missing_glyphs(L"确定", gfx::font{L"Arial", 14, 700}), 0);

  const gfx::image strip = gfx::image::load(std::string(VELMORA_THEMES_DIR) + "/default/dialog_board/text_btn_small.BMP");
  // Three states of 59 columns: 3 x 59 = 177. The blit below takes columns 0 to 58.
  ASSERT_EQ(strip.width(), 177);
  test_skin skin;
  recorder content;
  gfx::rect button_area;
  content.react = [&](window&, unsigned msg, wparam wp, lparam lp, lresult& result) {
    // The fill is larger than the client area of this 300 x 150 window, so the handler needs no
    // size. The result 1 says that the background is done.
    if (msg == WM_ERASEBKGND) {
      auto& c = *reinterpret_cast<gfx::canvas*>(wp);
      c.fill_rect(gfx::rect{0, 0, 400, 400}, gfx::rgb(255, 255, 255));
      c.draw_text(text, gfx::rect{20, 20, 280, 44}, text_font, gfx::rgb(0, 0, 0), gfx::text_single_line);
      result = 1;
      return true;
    }
    if (msg == WM_DRAWITEM) {
      const auto* item = reinterpret_cast<const draw_item*>(lp);
      // The area is kept for the check after the screenshot. It is in the button's own
      // coordinates, so the picture goes to (0, 0) and not to the button's place in the dialog.
      button_area = item->area;
      item->target->blit_keyed(strip, 0, 0, gfx::rect{0, 0, 59, 21}, gfx::magenta);
      item->target->draw_text(L"确定", item->area, gfx::font{L"Arial", 14, 700}, gfx::rgb(70, 104, 113),
                              gfx::text_center | gfx::text_vcenter | gfx::text_single_line);
      result = 1;
      return true;
    }
    return false;
  };
  const gfx::rect bounds = gfx::rect::from_size(100, 100, 300, 150);
  const hwnd dialog = skinned_dialog(skin, content, bounds);
  window_options button;
  button.kind = window_kind::control;
  button.control = control_kind::owner_draw_button;
  button.parent = dialog;
  button.control_id = IDOK;
  // Controls are placed in the parent's client coordinates, so the frame's 4 columns and 28 rows
  // come off: (211, 92) becomes (207, 64).
  button.bounds = gfx::rect::from_size(211 - 4, 92 - 28, 59, 21);  // at (211, 92) of the window
  ASSERT_NE(create_window(button), 0u);
  gui_test::show_and_wait(dialog);
  const gfx::image shot = gui_test::screenshot();
  // Saved before the first pixel check, so a failing run leaves a picture to look at.
  gui_test::save_shot(shot, "skinned_dialog_chinese");

  struct probe {
    const char* where;
    int x, y;
    gfx::colour expected;
  };
  // Each point is the dialog's corner at (100, 100) plus a place in the window. The caption probe,
  // at x 200 of the window, lies right of the two-character title and left of the close button at
  // 261.
  const probe probes[] = {
      {"left frame edge", 100, 100 + 80, kDark},
      {"right frame edge", 100 + 299, 100 + 80, kDark},
      {"bottom frame edge", 100 + 150, 100 + 149, kDark},
      {"caption face", 100 + 200, 100 + 20, kFace},
      {"button face", 100 + 211 + 4, 92 + 100 + 4, kButtonFace},
      {"client background", 100 + 150, 100 + 80, gfx::rgb(255, 255, 255)},
  };
  for (const probe& p : probes) EXPECT_EQ(shot.pixel(p.x, p.y), p.expected) << p.where;
  // The control is exactly where and as large as the program put it.
  EXPECT_EQ(button_area, gfx::rect::from_size(0, 0, 59, 21));
  EXPECT_NE(shot.pixel(100, 100), gfx::magenta) << "the cut corner shows what lies below";

  // Glyphs, not boxes: the text's line holds ink, and every character cell
  // holds a different pattern (tofu boxes would repeat one outline).
  const int text_left = 100 + 4 + 20, text_top = 100 + 28 + 20;
  int ink = 0;
  for (int y = text_top; y < text_top + 24; ++y) {
    for (int x = text_left; x < text_left + 280; ++x) ink += gfx::red_of(shot.pixel(x, y)) < 100;
  }
  EXPECT_GT(ink, 200);
  std::vector<std::vector<bool>> cells;
  // These characters share one width, so character i starts at text_left + i * cell. If a cell
  // measures 14, the four begin at x 124, 138, 152 and 166. A width near zero would give empty or
  // clipped patterns that compare equal, hence the lower bound.
  const int cell = gfx::canvas::measure_text(L"清", text_font).width;
  ASSERT_GT(cell, 6);
  for (int i = 0; i < 4; ++i) {
    std::vector<bool> pattern;
    for (int y = text_top; y < text_top + 24; ++y) {
      for (int x = text_left + i * cell; x < text_left + (i + 1) * cell; ++x) {
        // Text is black on white, so a red value below 100 marks a dark pixel.
        pattern.push_back(gfx::red_of(shot.pixel(x, y)) < 100);
      }
    }
    cells.push_back(pattern);
  }
  // Four cells give six pairs, each compared once.
  for (size_t i = 0; i < cells.size(); ++i) {
    for (size_t j = i + 1; j < cells.size(); ++j) EXPECT_NE(cells[i], cells[j]) << i << " vs " << j;
  }
  destroy_window(dialog);
}

TEST_F(skinned_windows, caption_drag_moves_and_border_drag_resizes_through_gtk_drags) {
  // Both cases drag by (100, 100). The caption carries the whole window from 300 to 400 on both
  // axes; the right border changes the width from 300 to 400 and ignores the vertical part.
  struct drag {
    const char* name;
    int from_x, from_y;  // window coordinates
    gfx::rect expected;
  };
  const drag drags[] = {
      {"caption", 150, 15, gfx::rect::from_size(400, 400, 300, 150)},
      {"right border", 299, 80, gfx::rect::from_size(300, 300, 400, 150)},
  };
  for (const drag& d : drags) {
    test_skin skin;
    recorder content;
    // The right border is a resize handle, as the launcher's hit test says.
    content.react = [](window& w, unsigned msg, wparam, lparam lp, lresult& result) {
      if (msg != WM_NCHITTEST) return false;
      const gfx::rect outer = w.window_rect();
      // The skin is asked first and leaves the right edge open. The window ends at 600, so a press
      // at x 599 is past 597 and becomes HTRIGHT.
      if (x_of(lp) < outer.right - 3) return false;
      result = HTRIGHT;
      return true;
    };
    const hwnd dialog = skinned_dialog(skin, content, gfx::rect::from_size(300, 300, 300, 150));
    gui_test::show_and_wait(dialog);
    content.seen.clear();
    gui_test::pointer_to(300 + d.from_x, 300 + d.from_y);
    gui_test::button(true);
    // Positions are absolute: the second move ends 100 from the press, not 120.
    gui_test::pointer_to(300 + d.from_x + 20, 300 + d.from_y + 20);
    gui_test::pointer_to(300 + d.from_x + 100, 300 + d.from_y + 100);
    gui_test::button(false);
    // The result is not tested here; after a timeout the next check fails and prints the rectangle
    // reached.
    gui_test::pump_until([&] { return find_local_window(dialog)->window_rect() == d.expected; }, 30000);
    EXPECT_EQ(find_local_window(dialog)->window_rect(), d.expected) << d.name;
    // A left side still at 300 means the resize case, which must bring WM_SIZE; the other must
    // bring WM_MOVE. The record was cleared after showing, so these come from the drag.
    EXPECT_GE(content.count(d.expected.left == 300 ? WM_SIZE : WM_MOVE), 1) << d.name;
    destroy_window(dialog);
    gui_test::pump_for(50);
  }
}

}  // namespace
