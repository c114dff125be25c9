// The updater's message box on real windows: its size, kinds, fold-out
// detail and answers given with real clicks; a picture of each kind is kept
// in bin/ui_shots.
#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "common/orvia_err.h"
#include "tests/platform/ui/gui_test.h"
#include "ui/cube_msgbox.h"

using namespace platform::ui;
namespace gfx = platform::gfx;

namespace {

// Screen pixels are compared with these two for equality, so a change of the frame's or the button
// strip's colours has to be followed here.
const gfx::colour kBorder = gfx::rgb(0x1B, 0x5E, 0xBC);
const gfx::colour kButtonFace = gfx::rgb(0xE8, 0xF4, 0xFC);

class msgbox : public gui_test::fixture {
 protected:
  void SetUp() override {
    // The environment belongs to the whole process, and the last test below points VELMORA_SPACE
    // at a folder without themes. Clearing it before each test keeps that setting from reaching a
    // test that runs later, for instance when the order is shuffled.
    gui_test::fixture::SetUp();
    ::unsetenv("VELMORA_SPACE");  // the theme beside the test program
  }
};

// Runs the box modally; `act` runs once the box is on the screen and
// drawn, with its window. On a busy machine the first look may come while
// the box is still being made: it looks again until the box is mapped,
// then lets the first paint and the server's exposures settle.
int run_box(cube_msgbox& box, std::function<void(hwnd)> act) {
  // GLib takes a plain function pointer, so the timer's lambda can't capture and finds its box and
  // action through these statics. Pointers to the caller's objects are enough because do_modal
  // blocks until the box is answered. It also means that one box at a time can be run this way.
  static std::function<void(hwnd)>* pending;
  static cube_msgbox* running;
  pending = &act;
  running = &box;
  // The timer is set before do_modal and fires inside the box's own loop. `act` has to end the box
  // with a click or a key, since nothing else here does and do_modal would go on waiting.
  g_timeout_add(50, [](gpointer) -> gboolean {
    window* w = running->handle() ? find_local_window(running->handle()) : nullptr;
    if (!w || !gtk_widget_get_mapped(static_cast<GtkWidget*>(w->widget()))) return G_SOURCE_CONTINUE;
    gdk_display_sync(gdk_display_get_default());
    // This pumps for longer than the timer's 50 ms, yet `act` is not started twice: GLib does not
    // dispatch a source again while its callback is still running, unless the source was allowed
    // to recurse.
    gui_test::pump_for(300);
    (*pending)(running->handle());
    return G_SOURCE_REMOVE;
  }, nullptr);
  return box.do_modal(0);
}

std::wstring repeat(const wchar_t* piece, int times) {
  std::wstring s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

TEST(cube_msgbox_size, width_follows_the_text_estimate) {
  struct width_case {
    const char* what;
    std::wstring text;
    int estimate;
    int width;
  };
  // A Chinese character counts 14 and a narrow one 7. An estimate of 140 gives the width 275,
  // while 154 gives 154 + 106 = 260, so one more character makes the box narrower. The mixed text
  // has 15 wide and 8 narrow characters, the comma among them: 210 + 56 = 266, and a width of 372.
  // The long text is cut to 1280 - 86 = 1194 before the 106 is added, which gives 1300.
  const width_case cases[] = {
      {"10 Chinese characters", repeat(L"网", 10), 140, 275},
      {"11 Chinese characters", repeat(L"网", 11), 154, 260},
      {"20 narrow characters", repeat(L"a", 20), 140, 275},
      {"mixed", L"不能连接Velmora的服务,无法获取最新版本", 14 * 15 + 7 * 8, 14 * 15 + 7 * 8 + 106},
      {"wider than the screen: capped, and overshooting by 20", repeat(L"网", 100), 1400, 1280 - 86 + 106},
  };
  for (const width_case& c : cases) {
    EXPECT_EQ(cube_msgbox::text_width_estimate(c.text), c.estimate) << c.what;
    const gfx::rect r = cube_msgbox::box_rect(c.text, gfx::size{1280, 1024});
    EXPECT_EQ(r.width(), c.width) << c.what;
    EXPECT_EQ(r.height(), 145) << c.what;
    // The box is centred even when it is wider than the screen: at 1300 the left edge is (1280 -
    // 1300) / 2 = -10, so 10 pixels stick out on either side.
    EXPECT_EQ(r.left, (1280 - c.width) / 2) << c.what;
    EXPECT_EQ(r.top, (1024 - 145) / 2) << c.what;
  }
}

TEST(cube_msgbox_kinds, kind_above_16_asks_for_two_buttons_and_drops_bit_0x10) {
  struct kind_case {
    int given, kind;
    bool two;
    const wchar_t* icon;
  };
  // 18 is 0x12: it is above 16, so it asks for two buttons, and without the bit 0x10 it is kind 2
  // with that kind's icon. 16 itself is not above 16, so it keeps its value, has one button and,
  // like 0, no icon.
  const kind_case cases[] = {
      {1, 1, false, L"\\MessageBox\\finish-icon.jpg"}, {2, 2, false, L"\\MessageBox\\!-icon.jpg"},
      {3, 3, false, L"\\MessageBox\\error-icon.jpg"},  {18, 2, true, L"\\MessageBox\\!-icon.jpg"},
      {17, 1, true, L"\\MessageBox\\finish-icon.jpg"}, {0, 0, false, L""},
      {16, 16, false, L""},
  };
  for (const kind_case& c : cases) {
    cube_msgbox box(L"x", c.given);
    EXPECT_EQ(box.kind(), c.kind) << c.given;
    EXPECT_EQ(box.two_buttons(), c.two) << c.given;
    EXPECT_EQ(cube_msgbox::icon_path(box.kind()), c.icon) << c.given;
    EXPECT_EQ(box.caption(), L"Velmora提醒");
    // Before the box has run it already reads as not confirmed and folded.
    EXPECT_EQ(box.result(), 0);
    EXPECT_TRUE(box.folded());
  }
}

TEST_F(msgbox, yes_no_box_answered_by_real_clicks) {
  struct answer_case {
    const char* what;
    int button_x_from_centre;  // 0: the frame's close button
    int code, result;
  };
  // The offsets are counted from where a single centred button would start. In a box 275 wide that
  // is (275 - 59) / 2 = 108, which puts 是 at x 44 and 否 at x 172.
  const answer_case cases[] = {
      {"是", -64, IDOK, 1},
      {"否", 64, IDCANCEL, 0},
      {"the frame's close button", 0, IDCANCEL, 0},
  };
  for (const answer_case& c : cases) {
    cube_msgbox box(L"发现新版本,是否升级?", 18);
    const int code = run_box(box, [&](hwnd h) {
      window* w = find_local_window(h);
      // A failed ASSERT returns from this lambda, not from the test, and compiles here because the
      // lambda returns nothing.
      ASSERT_NE(w, nullptr);
      const gfx::rect r = w->window_rect();
      ASSERT_NE(box.cancel_button(), nullptr);
      EXPECT_EQ(box.ok_button()->text(), L"是");
      EXPECT_EQ(box.cancel_button()->text(), L"否");
      const gfx::point client = w->client_to_screen(gfx::point{0, 0});
      if (c.button_x_from_centre == 0) {
        // The close button belongs to the frame, so it is found from the window's right and top
        // edges. The two answer buttons are found from the client area's origin.
        gui_test::click_at(r.right - 39 + 8, r.top + 6 + 8);
      } else {
        const int x = (r.width() - 59) / 2 + c.button_x_from_centre;
        // The click goes 20 pixels right and 10 down from the button's corner, well inside its
        // face.
        gui_test::click_at(client.x + x + 20, client.y + 83 + 10);
      }
    });
    // do_modal's code and result() are two separate answers: IDOK goes with 1, IDCANCEL with 0.
    // Closing the box by its frame must look the same as 否.
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(box.result(), c.result) << c.what;
  }
}

TEST_F(msgbox, picture_of_each_kind_is_kept_and_probed) {
  struct look_case {
    int kind;
    const char* shot;
    gfx::colour icon;
    bool toggle;
  };
  // The toggle is expected for kind 3 alone, although the loop gives every kind a detail; what
  // hides it in the others is the kind, not a lack of text.
  const look_case cases[] = {
      {1, "cube_msgbox_kind1_finish", gfx::rgb(0x30, 0xB0, 0x40), false},
      {2, "cube_msgbox_kind2_warning", gfx::rgb(0xF0, 0xA0, 0x20), false},
      {3, "cube_msgbox_kind3_error", gfx::rgb(0xD0, 0x30, 0x30), true},
      {18, "cube_msgbox_kind18_yes_no", gfx::rgb(0xF0, 0xA0, 0x20), false},
  };
  for (const look_case& c : cases) {
    cube_msgbox box(L"不能连接Velmora服务", c.kind);
    box.set_detail(L"可能是您的网络问题");
    run_box(box, [&](hwnd h) {
      window* w = find_local_window(h);
      ASSERT_NE(w, nullptr);
      const gfx::rect r = w->window_rect();
      // Six Chinese characters and seven narrow ones are estimated at 84 + 49 = 133, which falls
      // under the fixed width of 275.
      EXPECT_EQ(r.width(), 275) << c.kind;
      EXPECT_EQ(r.height(), 145) << c.kind;
      // A busy machine places and draws the box a while after it maps.
      gfx::point o;
      gfx::rect client;
      gfx::image shot;
      // The wait ends once the right border is on the screen. The origin, client area and picture
      // of that last look are kept outside the lambda, so the checks below read the picture that
      // ended the wait. If the border does not come in time, those checks report it.
      gui_test::pump_until([&] {
        o = w->client_to_screen(gfx::point{0, 0});
        client = w->client_rect();
        shot = gui_test::screenshot();
        return shot.pixel(o.x + client.width() - 1, o.y + 50) == kBorder;
      });
      // The picture is saved before the checks, so it is there to look at when one of them fails.
      gui_test::save_shot(shot, c.shot);
      EXPECT_EQ(shot.pixel(o.x, o.y + 50), kBorder) << c.kind;
      EXPECT_EQ(shot.pixel(o.x + client.width() - 1, o.y + 50), kBorder) << c.kind;
      EXPECT_EQ(shot.pixel(o.x + 5, o.y + 5), gfx::rgb(255, 255, 255)) << c.kind;
      const gfx::colour icon = shot.pixel(o.x + 26 + 16, o.y + 19 + 16);
      // The icons are JPEG files, whose colours are not kept exactly, hence a tolerance of 12
      // where the border and the button face are compared for equality.
      EXPECT_NEAR(static_cast<int>(gfx::red_of(icon)), static_cast<int>(gfx::red_of(c.icon)), 12) << c.kind;
      EXPECT_NEAR(static_cast<int>(gfx::green_of(icon)), static_cast<int>(gfx::green_of(c.icon)), 12) << c.kind;
      // The text's ink right of the icon.
      int ink = 0;
      for (int x = o.x + 68; x < o.x + 200; ++x) {
        // The comparison adds 1 for a dark pixel and 0 for a light one, over an area of 132 x 32
        // pixels. More than 50 dark ones count as text being there, without tying the test to a
        // font's exact shapes.
        for (int y = o.y + 19; y < o.y + 51; ++y) ink += gfx::red_of(shot.pixel(x, y)) < 100;
      }
      EXPECT_GT(ink, 50) << c.kind;
      // The button's face at its place.
      const int bx = c.kind == 18 ? (275 - 59) / 2 - 64 : (275 - 59) / 2;
      // The single button starts at x 108, and the first of kind 18's two at 44. The probe sits 3
      // pixels in from the corner, on the plain face.
      EXPECT_EQ(shot.pixel(o.x + bx + 3, o.y + 83 + 3), kButtonFace) << c.kind;
      window* toggle = find_local_window(w->child_by_id(cube_msgbox::id_toggle));
      ASSERT_NE(toggle, nullptr);
      EXPECT_EQ(toggle->visible(), c.toggle) << c.kind;
      // A detail that was set still starts out hidden, for kind 3 as well.
      EXPECT_FALSE(find_local_window(w->child_by_id(cube_msgbox::id_detail))->visible());
      if (c.toggle) {
        EXPECT_EQ(shot.pixel(r.left + 275 - 35 + 4 + 3, r.top + 30 + 28 + 3), gfx::rgb(0x53, 0xD2, 0xF5));
      }
      gui_test::tap_key(0xff0d);  // Return: IDOK
    });
  }
}

TEST_F(msgbox, unfolding_and_folding_twice_returns_to_the_first_height) {
  cube_msgbox box(L"下载文件出错", 3);
  box.set_detail(L"可能是您的网络问题,请检查您的网络是否正常！");
  // These are filled while the box is up and compared after it has closed.
  std::vector<int> heights;
  std::vector<bool> detail_shown;
  std::wstring detail_text;
  int ok_y_unfolded = 0;
  run_box(box, [&](hwnd h) {
    window* w = find_local_window(h);
    ASSERT_NE(w, nullptr);
    window* detail = find_local_window(w->child_by_id(cube_msgbox::id_detail));
    window* toggle = find_local_window(w->child_by_id(cube_msgbox::id_toggle));
    heights.push_back(w->window_rect().height());
    // Four clicks unfold, fold, unfold and fold. With the height taken before the first one that
    // makes five heights and four states of the detail. A box that grew or shrank a little at each
    // turn would show in the second pair.
    for (int i = 0; i < 4; ++i) {
      // The toggle's place is read again before each click, so the click follows it if the box has
      // moved.
      const gfx::rect t = toggle->window_rect();
      gui_test::click_at(t.left + 4, t.top + 4);
      gui_test::pump_for(50);
      heights.push_back(w->window_rect().height());
      detail_shown.push_back(detail->visible());
      if (i == 0) {
        detail_text = detail->text();
        // Client coordinates leave out where the box stands on the screen. The other tests find
        // the folded box's button at y 83; unfolded it has to be at 215, below the detail.
        ok_y_unfolded = w->screen_to_client(gfx::point{0, find_local_window(box.ok_button()->handle())->window_rect().top}).y;
        gui_test::save_shot(gui_test::screenshot(), "cube_msgbox_kind3_unfolded");
      }
    }
    gui_test::tap_key(0xff1b);  // Esc: IDCANCEL
  });
  EXPECT_EQ(heights, (std::vector<int>{145, 280, 145, 280, 145}));
  EXPECT_EQ(detail_shown, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(detail_text, L"可能是您的网络问题,请检查您的网络是否正常！");
  EXPECT_EQ(ok_y_unfolded, 215);
  EXPECT_EQ(box.result(), 0);
}

// The ink rows of the detail toggle's mark on the screen (its 1-pixel frame
// left out), top first: how many pixels of each row show the mark's colour.
std::vector<int> toggle_mark_rows(const gfx::image& shot, const gfx::rect& toggle) {
  const gfx::colour ink = gfx::rgb(0x0C, 0x53, 0xA2);
  std::vector<int> rows;
  for (int y = toggle.top + 3; y < toggle.bottom - 3; ++y) {
    int n = 0;
    for (int x = toggle.left + 3; x < toggle.right - 3; ++x) n += shot.pixel(x, y) == ink;
    // Rows without ink are left out, so the first and last entries are the two ends of the mark. A
    // mark with rows of 5, 3 and 1 pixels gives {5, 3, 1} wherever it sits in the button.
    if (n > 0) rows.push_back(n);
  }
  return rows;
}

TEST_F(msgbox, details_button_is_an_arrow_pointing_down_when_folded_and_up_when_unfolded) {
  cube_msgbox box(L"下载文件出错", 3);
  box.set_detail(L"可能是您的网络问题");
  std::vector<int> folded, unfolded;
  run_box(box, [&](hwnd h) {
    window* w = find_local_window(h);
    ASSERT_NE(w, nullptr);
    window* toggle = find_local_window(w->child_by_id(cube_msgbox::id_toggle));
    ASSERT_NE(toggle, nullptr);
    const gfx::rect t = toggle->window_rect();
    // Each look waits for the mark to be drawn (and then turned), so a slow
    // paint is not mistaken for a wrong one.
    gui_test::pump_until([&] {
      folded = toggle_mark_rows(gui_test::screenshot(), t);
      return folded.size() >= 3;
    });
    gui_test::click_at(t.left + 4, t.top + 4);
    gui_test::pump_until([&] {
      // The rectangle is read afresh after the click. Asking for rows that differ from the folded
      // ones keeps the wait going while the old arrow is still on the screen.
      unfolded = toggle_mark_rows(gui_test::screenshot(), toggle->window_rect());
      return unfolded.size() >= 3 && unfolded != folded;
    });
    gui_test::save_shot(gui_test::screenshot(), "cube_msgbox_details_arrow_unfolded");
    gui_test::tap_key(0xff1b);  // Esc
  });
  // Folded: an arrow pointing down (widest row on top, down to a point);
  // unfolded: pointing up. A cross has rows of two pixels at both ends.
  ASSERT_GE(folded.size(), 3u);
  // The checks below call front() and back(), which must not be used on an empty vector, so too
  // few rows have to stop the test here.
  ASSERT_GE(unfolded.size(), 3u);
  // With a last row of one pixel this asks for a first row of at least three.
  EXPECT_GT(folded.front(), 2 * folded.back()) << "folded";
  EXPECT_EQ(folded.back(), 1) << "folded";
  EXPECT_GT(unfolded.back(), 2 * unfolded.front()) << "unfolded";
  EXPECT_EQ(unfolded.front(), 1) << "unfolded";
}

// The runs of screen rows inside `area` that show dark text ink, top first.
int text_lines_in(const gfx::image& shot, const gfx::rect& area) {
  int lines = 0;
  bool in_line = false;
  // The outermost two pixels on each side are skipped, so that the edge of the area is not taken
  // for text.
  for (int y = area.top + 2; y < area.bottom - 2; ++y) {
    bool ink = false;
    for (int x = area.left + 2; x < area.right - 2 && !ink; ++x) {
      const gfx::colour c = shot.pixel(x, y);
      ink = gfx::red_of(c) < 96 && gfx::green_of(c) < 96 && gfx::blue_of(c) < 96;
    }
    // A line is counted where ink starts after a row without ink: rows of ink, ink, blank, ink
    // give 2. A blank row running through a whole line of text would split it in two, so the
    // result is good for an "at least" check and not for an exact one.
    if (ink && !in_line) ++lines;
    in_line = ink;
  }
  return lines;
}

TEST_F(msgbox, a_detail_of_several_lines_shows_each_line_inside_the_detail_area) {
  struct detail_case {
    const char* what;
    std::wstring detail;
    int lines_seen;  // at least
  };
  // The second text is 120 characters without a line break, so a second line can come only from
  // wrapping. The third has 40 lines for an area 130 pixels high, of which at least 5 must show.
  const detail_case cases[] = {
      {"three lines", L"可能是您的网络问题,请检查您的网络是否正常！\n尝试的地址：http://127.0.0.1:9/live.html\n原因：服务器拒绝连接", 3},
      {"one line longer than the box is wide", repeat(L"网络", 60), 2},
      {"more lines than the area holds", repeat(L"一行\n", 40), 5},
  };
  for (const detail_case& c : cases) {
    SCOPED_TRACE(c.what);
    cube_msgbox box(L"不能连接Velmora的服务,无法获取最新版本", 3);
    box.set_detail(c.detail);
    int lines = 0;
    gfx::rect area, box_rect;
    run_box(box, [&](hwnd h) {
      window* w = find_local_window(h);
      ASSERT_NE(w, nullptr);
      window* toggle = find_local_window(w->child_by_id(cube_msgbox::id_toggle));
      window* detail = find_local_window(w->child_by_id(cube_msgbox::id_detail));
      const gfx::rect t = toggle->window_rect();
      gui_test::click_at(t.left + 4, t.top + 4);
      gui_test::pump_until([&] {
        area = detail->window_rect();
        // A detail that is still hidden counts as no lines, so whatever lies under its rectangle
        // before the unfolding cannot end the wait.
        lines = detail->visible() ? text_lines_in(gui_test::screenshot(), area) : 0;
        return lines >= c.lines_seen;
      });
      box_rect = w->window_rect();
      gui_test::save_shot(gui_test::screenshot(), "cube_msgbox_detail_lines");
      gui_test::tap_key(0xff1b);  // Esc
    });
    EXPECT_GE(lines, c.lines_seen);
    EXPECT_EQ(area.height(), 130) << "the detail keeps its place, whatever its length";
    EXPECT_EQ(box_rect.height(), 280);
  }
}

TEST_F(msgbox, kind_2_with_a_detail_never_shows_the_toggle_or_the_detail) {
  cube_msgbox box(L"当前已是最新版本", 2);
  box.set_detail(L"细节");
  // Both start as true, the wrong answer, so the checks fail if the action does not get as far as
  // reading them.
  bool toggle_visible = true, detail_visible = true;
  run_box(box, [&](hwnd h) {
    window* w = find_local_window(h);
    ASSERT_NE(w, nullptr);
    toggle_visible = find_local_window(w->child_by_id(cube_msgbox::id_toggle))->visible();
    detail_visible = find_local_window(w->child_by_id(cube_msgbox::id_detail))->visible();
    EXPECT_EQ(box.ok_button()->text(), L"我知道了");
    EXPECT_FALSE(find_local_window(w->child_by_id(cube_msgbox::id_cancel))->visible());
    const gfx::rect ok = find_local_window(box.ok_button()->handle())->window_rect();
    gui_test::click_at(ok.left + 10, ok.top + 10);
  });
  EXPECT_FALSE(toggle_visible);
  EXPECT_FALSE(detail_visible);
  EXPECT_EQ(box.result(), 1);
}

TEST_F(msgbox, box_asked_for_by_a_worker_thread_is_shown_by_the_gui_thread) {
  cube_msgbox box(L"下载文件出错", 3);
  // -1 stands for no answer yet; it differs from both IDOK and IDCANCEL.
  std::atomic<int> code{-1};
  std::thread worker([&] { code = box.do_modal(0); });
  // The box's loop runs nested in this thread's; the click comes from a
  // timer inside it.
  static cube_msgbox* running;
  // Statics keep their values between runs of the test, so they are set again below, before the
  // timer that reads them is started.
  static bool shown_while_waiting;
  static std::atomic<int>* answer;
  running = &box;
  shown_while_waiting = false;
  answer = &code;
  g_timeout_add(500, [](gpointer) -> gboolean {
    window* ok = running->ok_button() ? find_local_window(running->ok_button()->handle()) : nullptr;
    if (!ok) return G_SOURCE_CONTINUE;
    // The box has to be found on the screen while the worker has no answer yet, which shows that
    // do_modal holds the worker until the click.
    shown_while_waiting = answer->load() == -1 && find_window(L"Velmora提醒") != 0;
    const gfx::rect r = ok->window_rect();
    gui_test::click_at(r.left + 10, r.top + 10);
    return G_SOURCE_REMOVE;
  }, nullptr);
  // This thread has to keep pumping for the box to be shown and clicked. Joining the worker first
  // would block the one thread that can answer it. The limit here is 30000 ms.
  gui_test::pump_until([&] { return code.load() != -1; }, 30000);
  worker.join();
  EXPECT_TRUE(shown_while_waiting);
  EXPECT_EQ(code.load(), IDOK);
  EXPECT_EQ(box.result(), 1);
}

TEST_F(msgbox, missing_frame_pictures_raise_cube_ui_err_and_leave_no_window) {
  ::setenv("VELMORA_SPACE", std::getenv("HOME"), 1);  // a home without themes
  cube_msgbox box(L"下载文件出错", 3);
  // The error has to come out of do_modal on the calling thread, and the search by caption
  // afterwards checks that no half-made box stays behind.
  EXPECT_THROW(box.do_modal(0), orvia::cube_ui_err);
  EXPECT_EQ(find_window(L"Velmora提醒"), 0u);
}

}  // namespace
