// The reminder pop-ups and their queue, in this process on real windows of
// the private X server (1280 x 1024, no panel): the pop-ups come to rest at
// the right edge, the first with its bottom on the screen's.
#include "launcher/reminder_queue.h"

#include <gtk/gtk.h>

#include <chrono>

#include "common/skin_theme.h"
#include "launcher/launcher_defs.h"
#include "platform/context/context.h"
#include "platform/text.h"
#include "tests/platform/ui/gui_test.h"

using namespace platform::ui;
namespace gfx = platform::gfx;

namespace {

class reminders : public gui_test::fixture {
 protected:
  void SetUp() override {
    gui_test::fixture::SetUp();
    theme_.theme_folder = platform::utf8_to_wide(VELMORA_THEMES_DIR "/");
    theme_.theme_name = L"kestin";
    orvia::context::set(L"skin_theme", &theme_);
    // The owner: hands 124678 to the queue, as the main window does.
    owner_.react = [this](window&, unsigned msg, wparam wp, lparam, lresult& result) {
      if (msg != kestin::msg_show_reminders) return false;
      result = queue_.show_reminders(wp);
      return true;
    };
    window_options options;
    options.title = L"owner";
    options.bounds = gfx::rect::from_size(10, 10, 100, 100);
    options.handler = &owner_;
    owner_window_ = create_window(options);
    ASSERT_NE(owner_window_, 0u);
    queue_.set_owner(owner_window_, theme_.theme_dir() + L"dialog_board/Remind/icon.png");
  }
  void TearDown() override {
    queue_.clear();
    destroy_window(owner_window_);
    orvia::context::erase(L"skin_theme");
  }

  gfx::rect place_of(std::size_t i) const {
    window* w = find_local_window(queue_.pop_ups()[i]->handle());
    return w ? w->window_rect() : gfx::rect{};
  }
  bool arrived(std::size_t n) const {
    if (queue_.pop_ups().size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
      if (!queue_.pop_ups()[i]->arrived()) return false;
    }
    return true;
  }

  cube_ui::skin_theme theme_;
  gui_test::recorder owner_;
  hwnd owner_window_ = 0;
  kestin::reminder_queue queue_;
};

TEST_F(reminders, one_pop_up_rests_at_the_right_edge_on_the_work_area_then_fades_and_closes) {
  queue_.add_reminder(L"好友的菜熟了");
  ASSERT_EQ(queue_.pop_ups().size(), 1u);
  ASSERT_TRUE(gui_test::pump_until([&] { return arrived(1); }, 30000));
  const auto arrival = std::chrono::steady_clock::now();
  EXPECT_EQ(place_of(0), gfx::rect::from_size(1280 - 300, 1024 - 105, 300, 105));
  EXPECT_EQ(queue_.pop_ups()[0]->target_y(), 1024 - 105);
  EXPECT_TRUE(queue_.idle());
  // A busy machine draws the pop-up a while after it arrives.
  gfx::image shot;
  gui_test::pump_until([&] {
    shot = gui_test::screenshot();
    return shot.pixel(1280 - 300 + 2, 1024 - 105 + 2) == gfx::rgb(0xF4, 0xFA, 0xFF);
  });
  gui_test::save_shot(shot, "reminder_one");
  EXPECT_EQ(shot.pixel(1280 - 300 + 2, 1024 - 105 + 2), gfx::rgb(0xF4, 0xFA, 0xFF));
  EXPECT_EQ(shot.pixel(1280 - 300 + 17 + 10, 1024 - 105 + 33 + 10), gfx::rgb(0x31, 0xA8, 0xEC));  // the icon
  // Resting 10 s, then 25 fade steps of 50 ms. Timers never fire early,
  // so the fade starts no sooner than the rest allows (a busy machine only
  // makes it later).
  ASSERT_TRUE(gui_test::pump_until([&] { return queue_.pop_ups()[0]->alpha() < 255u; }, 30000));
  EXPECT_GE(std::chrono::steady_clock::now() - arrival, std::chrono::milliseconds(9500));
  EXPECT_NE(queue_.pop_ups()[0]->owner(), 0u);
  ASSERT_TRUE(gui_test::pump_until([&] { return queue_.pop_ups()[0]->owner() == 0; }, 30000));
  EXPECT_EQ(queue_.pop_ups()[0]->alpha(), 5u);
}

TEST_F(reminders, three_sent_together_start_one_after_another_each_115_pixels_higher) {
  for (const wchar_t* text : {L"一", L"二", L"三"}) queue_.add_reminder(text);
  ASSERT_EQ(queue_.pop_ups().size(), 3u);
  // The second is shown only once the first has arrived.
  EXPECT_NE(queue_.pop_ups()[0]->handle(), 0u);
  EXPECT_EQ(queue_.pop_ups()[1]->handle(), 0u);
  ASSERT_TRUE(gui_test::pump_until([&] { return arrived(3); }, 30000));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(place_of(i), gfx::rect::from_size(1280 - 300, 1024 - 105 - 115 * static_cast<int>(i), 300, 105)) << i;
  }
  EXPECT_TRUE(queue_.idle());
}

TEST_F(reminders, pop_up_closed_before_it_arrives_lets_the_queue_go_on) {
  for (const wchar_t* text : {L"一", L"二", L"三"}) queue_.add_reminder(text);
  // The first goes on its way up (its close button, on mouse-down).
  ASSERT_NE(queue_.pop_ups()[0]->handle(), 0u);
  EXPECT_FALSE(queue_.pop_ups()[0]->arrived());
  send_message(queue_.pop_ups()[0]->handle(), WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(queue_.pop_ups()[0]->owner(), 0u);
  ASSERT_TRUE(gui_test::pump_until([&] { return arrived(3); }, 30000)) << "the queue stalled";
  EXPECT_EQ(place_of(1).top, 1024 - 105 - 115);
  EXPECT_EQ(place_of(2).top, 1024 - 105 - 230);
  EXPECT_TRUE(queue_.idle());
  // A reminder after the last one closed starts a new run at the bottom.
  queue_.pop_ups()[2]->close();
  queue_.add_reminder(L"四");
  ASSERT_EQ(queue_.pop_ups().size(), 1u);
  ASSERT_TRUE(gui_test::pump_until([&] { return arrived(1); }, 30000));
  EXPECT_EQ(place_of(0).top, 1024 - 105);
}

TEST_F(reminders, open_pop_ups_are_capped_at_max_open) {
  for (int i = 0; i < 12; ++i) queue_.add_reminder(L"提醒 " + std::to_wstring(i));
  EXPECT_EQ(queue_.pop_ups().size(), kestin::reminder_queue::max_open);
  ASSERT_TRUE(gui_test::pump_until([&] { return arrived(kestin::reminder_queue::max_open); }, 30000));
}

TEST_F(reminders, long_reminder_is_cut_to_2047_units_and_drawn_inside_its_box) {
  // 400,000 characters, one of them beyond U+FFFF at the cut.
  std::wstring text(kestin::reminder_queue::max_text_units - 1, L'长');
  text += L'\U0001F33E';
  text += std::wstring(400000 - text.size(), L'字');
  queue_.add_reminder(text);
  ASSERT_EQ(queue_.pop_ups().size(), 1u);
  const std::wstring& kept = queue_.pop_ups()[0]->text();
  EXPECT_EQ(kept, std::wstring(kestin::reminder_queue::max_text_units - 1, L'长'));
  EXPECT_LE(platform::wide_to_utf16(kept).size(), 2047u);
  // A character beyond U+FFFF that fits is kept whole.
  const std::wstring short_one = std::wstring(2045, L'a') + L'\U0001F33E' + L"b";
  EXPECT_EQ(kestin::reminder_queue::bounded_text(short_one), std::wstring(2045, L'a') + L'\U0001F33E');
  EXPECT_EQ(kestin::reminder_queue::bounded_text(L"短"), L"短");
  ASSERT_TRUE(gui_test::pump_until([&] { return arrived(1); }, 30000));
  // The text stays inside its box (103, 7, 156 wide): ink there, none
  // below the box's bottom or right of it. A busy machine draws it late.
  const int left = 1280 - 300, top = 1024 - 105;
  int ink_inside = 0, ink_outside = 0;
  gfx::image shot;
  gui_test::pump_until([&] {
    shot = gui_test::screenshot();
    ink_inside = ink_outside = 0;
    for (int y = top + 7; y < top + 105 - 1; ++y) {
      for (int x = left + 103; x < left + 299; ++x) {
        const bool dark = gfx::red_of(shot.pixel(x, y)) < 128 && gfx::blue_of(shot.pixel(x, y)) < 128;
        const bool in_box = x < left + 103 + 156 && y < top + 7 + 105 - 8;
        (in_box ? ink_inside : ink_outside) += dark;
      }
    }
    return ink_inside > 200;
  });
  gui_test::save_shot(shot, "reminder_long_text");
  EXPECT_GT(ink_inside, 200);
  EXPECT_EQ(ink_outside, 0);
}

TEST_F(reminders, close_button_closes_at_once_on_mouse_down) {
  queue_.add_reminder(L"点我关闭");
  ASSERT_TRUE(gui_test::pump_until([&] { return arrived(1); }, 30000));
  // Pressed once the pop-up is drawn, so the press can't go before it.
  gui_test::pump_until(
      [] { return gui_test::screenshot().pixel(1280 - 300 + 2, 1024 - 105 + 2) == gfx::rgb(0xF4, 0xFA, 0xFF); });
  // The close button at (268, 15) of the pop-up, 16 x 16.
  gui_test::pointer_to(1280 - 300 + 268 + 8, 1024 - 105 + 15 + 8);
  gui_test::button(true);
  EXPECT_TRUE(gui_test::pump_until([&] { return queue_.pop_ups()[0]->owner() == 0; }, 30000));
  gui_test::button(false);
}

}  // namespace
