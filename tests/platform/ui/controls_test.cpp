// The standard controls the dialogs use, the message box's content, and the
// screen the windows are placed on.
#include <X11/keysym.h>
#include <gtk/gtk.h>

#include <atomic>
#include <thread>

#include "platform/ui/message_box.h"
#include "tests/platform/ui/gui_test.h"

using namespace platform::ui;
namespace gfx = platform::gfx;
using gui_test::recorder;

namespace {

class controls : public gui_test::fixture {};

// Creates a control without a handler of its own; its clicks reach the parent's handler as
// commands carrying the id. The bounds are relative to the parent: the edit at (20, 90) in a
// dialog at (100, 100) ends up at (120, 190) on the screen.
hwnd add_control(hwnd parent, control_kind kind, int id, const std::wstring& text, gfx::rect bounds) {
  window_options options;
  options.kind = window_kind::control;
  options.control = kind;
  options.parent = parent;
  options.control_id = id;
  options.title = text;
  options.bounds = bounds;
  return create_window(options);
}

TEST_F(controls, push_button_and_check_box_report_clicks_and_keep_their_state) {
  recorder dialog_r;
  window_options options;
  options.kind = window_kind::dialog;
  options.bounds = gfx::rect::from_size(100, 100, 300, 200);
  options.handler = &dialog_r;
  const hwnd dialog = create_window(options);
  const hwnd push = add_control(dialog, control_kind::push_button, 1, L"确定", gfx::rect::from_size(20, 150, 80, 30));
  const hwnd check = add_control(dialog, control_kind::check_box, 1012, L"清空缓存", gfx::rect::from_size(20, 20, 200, 24));
  const hwnd label = add_control(dialog, control_kind::static_text, 1020, L"说明", gfx::rect::from_size(20, 60, 200, 20));
  const hwnd edit = add_control(dialog, control_kind::read_only_edit, 10002, L"可能是网络超时",
                                gfx::rect::from_size(20, 90, 260, 24));
  // A handle of zero means that creation failed, and the lookups below would then have no window
  // to work on.
  ASSERT_TRUE(push && check && label && edit);
  EXPECT_EQ(find_local_window(dialog)->child_by_id(1012), check);
  EXPECT_EQ(find_local_window(dialog)->child_by_id(10002), edit);
  EXPECT_EQ(find_local_window(edit)->text(), L"可能是网络超时");
  EXPECT_EQ(find_local_window(edit)->window_rect(), gfx::rect::from_size(120, 190, 260, 24));

  EXPECT_EQ(send_message(check, BM_GETCHECK), static_cast<lresult>(BST_UNCHECKED));
  send_message(check, BM_SETCHECK, BST_CHECKED);
  EXPECT_EQ(send_message(check, BM_GETCHECK), static_cast<lresult>(BST_CHECKED));
  // The message interface and the GTK widget must agree on the state, since a user's click changes
  // the widget and BM_GETCHECK reads it back.
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(find_local_window(check)->widget())));
  gui_test::show_and_wait(dialog);

  // Screen coordinates: (160, 265) lies in the push button, which spans 120 to 200 by 250 to 280,
  // and (130, 132) in the check box, which spans 120 to 320 by 120 to 144.
  gui_test::click_at(100 + 60, 100 + 165);
  gui_test::click_at(100 + 30, 100 + 32);
  gui_test::pump_until([&] { return dialog_r.commands().size() == 2; }, 30000);
  // Exactly one command per click and in click order; a command sent by BM_SETCHECK above would
  // show up here as an extra entry.
  EXPECT_EQ(dialog_r.commands(), (std::vector<unsigned>{1, 1012}));
  // A click on the check box unticks it, as an automatic check box does.
  EXPECT_EQ(send_message(check, BM_GETCHECK), static_cast<lresult>(BST_UNCHECKED));
  destroy_window(dialog);
  // Destroying the dialog takes its controls with it.
  EXPECT_FALSE(is_window(check));
}

TEST_F(controls, message_box_shows_the_designed_caption_text_and_buttons) {
  // Filled by the timer callback while the box is open and compared after the box has closed.
  struct look {
    std::string title, text;
    std::vector<std::string> buttons;
  } seen;
  struct box_case {
    unsigned type;
    unsigned long key;
    int answer;
    std::vector<std::string> buttons;
  };
  const box_case cases[] = {
      {MB_OK, XK_Return, IDOK, {"确定"}},
      {MB_OKCANCEL, XK_Escape, IDCANCEL, {"确定", "取消"}},
      {MB_YESNO | MB_ICONQUESTION, XK_Return, IDYES, {"是(_Y)", "否(_N)"}},
  };
  for (const box_case& c : cases) {
    seen = look{};
    // g_timeout_add takes a plain function pointer, so the lambda can't capture; these statics
    // carry the round's key and target to it and are set anew in each round.
    static unsigned long key;
    static look* target;
    key = c.key;
    target = &seen;
    // The timer is started first because message_box returns only once the box is answered; the
    // callback runs in the loop that waits inside it.
    g_timeout_add(400, [](gpointer) -> gboolean {
      GList* tops = gtk_window_list_toplevels();
      for (GList* at = tops; at; at = at->next) {
        // Other toplevels may exist, so only a visible message dialog is read.
        if (!GTK_IS_MESSAGE_DIALOG(at->data) || !gtk_widget_get_visible(GTK_WIDGET(at->data))) continue;
        target->title = gtk_window_get_title(GTK_WINDOW(at->data));
        gchar* text = nullptr;
        g_object_get(at->data, "text", &text, nullptr);
        target->text = text ? text : "";
        // g_object_get hands out a copy of the string, which the caller frees.
        g_free(text);
        // The order of this list fixes the order of the collected labels; a response the box has
        // no button for gives null and is skipped.
        for (int response : {GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL, GTK_RESPONSE_YES, GTK_RESPONSE_NO}) {
          GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(at->data), response);
          if (b) target->buttons.push_back(gtk_button_get_label(GTK_BUTTON(b)));
        }
      }
      // Only the list belongs to the caller, not the windows in it.
      g_list_free(tops);
      gui_test::pointer_to(640, 512);
      gui_test::tap_key(key);
      // Runs once per box, so a timer left over from one round can't press a key in the next.
      return G_SOURCE_REMOVE;
    }, nullptr);
    // Return takes the default button, giving IDOK or IDYES, and Escape gives IDCANCEL. A box that
    // ignored its key would keep this call from returning.
    EXPECT_EQ(message_box(0, L"子浏览器程序打开失败", L"Velmora提醒", c.type), c.answer);
    EXPECT_EQ(seen.title, "Velmora提醒");
    EXPECT_EQ(seen.text, "子浏览器程序打开失败");
    EXPECT_EQ(seen.buttons, c.buttons);
  }
}

TEST_F(controls, message_box_asked_for_by_another_thread_is_shown_by_the_gui_thread) {
  // -1 means that there is no answer yet; both the timer and the pump below test for it.
  std::atomic<int> answer{-1};
  // The worker stays inside message_box until this thread's loop has shown the box and taken the
  // key, so the loop must run before the join; joining first would block both.
  std::thread worker([&] { answer = message_box(0, L"下载文件出错", L"Velmora提醒", MB_OK | MB_ICONERROR); });
  // The box appears while this (GUI) thread runs its loop; its own loop
  // runs nested in ours, so the answer is given from a timer.
  static bool shown_while_waiting;
  static std::atomic<int>* seen_answer;
  shown_while_waiting = false;
  seen_answer = &answer;
  g_timeout_add(500, [](gpointer) -> gboolean {
    GList* tops = gtk_window_list_toplevels();
    for (GList* at = tops; at; at = at->next) {
      if (GTK_IS_MESSAGE_DIALOG(at->data) && gtk_widget_get_mapped(GTK_WIDGET(at->data))) {
        // A mapped box together with an answer still at -1 shows that the worker is waiting for
        // it.
        shown_while_waiting = seen_answer->load() == -1;
      }
    }
    g_list_free(tops);
    gui_test::pointer_to(640, 512);
    gui_test::tap_key(XK_Return);
    return G_SOURCE_REMOVE;
  }, nullptr);
  gui_test::pump_until([&] { return answer.load() != -1; }, 30000);
  worker.join();
  EXPECT_TRUE(shown_while_waiting);
  EXPECT_EQ(answer.load(), IDOK);
}

TEST_F(controls, screen_size_and_work_area_come_from_the_monitor) {
  // tools/with_xvfb.sh gives a 1280 x 1024 screen without panels.
  EXPECT_EQ(screen_size().width, 1280);
  EXPECT_EQ(screen_size().height, 1024);
  // Without panels nothing is taken off the screen, so the work area is all of it.
  EXPECT_EQ(work_area(), gfx::rect::from_size(0, 0, 1280, 1024));
  gui_test::pointer_to(321, 123);
  EXPECT_EQ(cursor_pos().x, 321);
  EXPECT_EQ(cursor_pos().y, 123);
}

TEST_F(controls, opacity_cursor_and_text_of_a_window) {
  recorder r;
  window_options options;
  options.title = L"账户管理";
  options.bounds = gfx::rect::from_size(10, 10, 100, 100);
  options.handler = &r;
  const hwnd top = create_window(options);
  window* w = find_local_window(top);
  EXPECT_EQ(find_window(L"账户管理"), top);
  // find_window goes by the current title: after the change the new one finds the window and the
  // old one gives 0.
  w->set_text(L"Tarvin");
  EXPECT_EQ(find_window(L"Tarvin"), top);
  EXPECT_EQ(find_window(L"账户管理"), 0u);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w->widget())), "Tarvin");
  w->set_opacity(128);
  EXPECT_EQ(w->opacity(), 128u);
  // 128 of 255 is about 0.502; the tolerance allows for rounding of the opacity inside GTK.
  EXPECT_NEAR(gtk_widget_get_opacity(static_cast<GtkWidget*>(w->widget())), 128 / 255.0, 0.01);
  gui_test::show_and_wait(top);
  w->set_cursor(window::cursor_shape::hand);
  // A GtkLayout draws its content in a separate bin window, and that is where the cursor has to be
  // set.
  GdkWindow* bin = gtk_layout_get_bin_window(GTK_LAYOUT(w->canvas_widget()));
  ASSERT_NE(gdk_window_get_cursor(bin), nullptr);
  EXPECT_TRUE(w->visible());
  w->show(SW_HIDE);
  EXPECT_FALSE(w->visible());
  // One message from showing the window and one from hiding it.
  EXPECT_EQ(r.count(WM_SHOWWINDOW), 2);
  destroy_window(top);
  EXPECT_EQ(find_window(L"Tarvin"), 0u);
}

}  // namespace
