// Real windows on a private X server, driven by real input (XTest).
#include <X11/keysym.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/gfx/canvas.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/ui_records.h"
#include "tests/platform/ui/gui_test.h"

using namespace platform::ui;
namespace gfx = platform::gfx;
using gui_test::recorder;

namespace {

// Drives real windows with X input, posted messages and timers, and checks what their handlers
// receive. Most tests attach a recorder, clear or read its list around one action, and pump the
// GLib loop until the effect arrives. Calls that block, such as the modal loop and the message
// box, are answered from GLib timers started beforehand. Handlers are passed by address, so the
// tests destroy their windows before the handlers go out of scope.
class windows : public gui_test::fixture {};

// The window is created but not shown, and the recorder gets its messages from creation on. The
// recorder must outlive the window.
hwnd make_window(recorder& r, window_kind kind, gfx::rect bounds, const std::wstring& title = L"test") {
  window_options options;
  options.kind = kind;
  options.title = title;
  options.bounds = bounds;
  options.handler = &r;
  return create_window(options);
}

// Taking a handle gives this overload the signature of modal_case::act, so it can stand in the
// table directly. The handle must still name a live window.
void close_like_window_manager(hwnd h) {
  gui_test::close_like_window_manager(static_cast<GtkWidget*>(find_local_window(h)->widget()));
}

// The expected value serves twice: as the id of the one command the dialog receives and as the
// answer of the modal loop.
struct modal_case {
  const char* name;
  std::function<void(hwnd)> act;
  int expected;
};

TEST_F(windows, dialog_esc_enter_and_close_give_cancel_and_ok) {
  const modal_case cases[] = {
      {"escape", [](hwnd) { gui_test::tap_key(XK_Escape); }, IDCANCEL},
      {"enter", [](hwnd) { gui_test::tap_key(XK_Return); }, IDOK},
      {"close by the window manager", close_like_window_manager, IDCANCEL},
      {"WM_CLOSE", [](hwnd h) { send_message(h, WM_CLOSE); }, IDCANCEL},
  };
  for (const modal_case& c : cases) {
    recorder r;
    // Each command ends the dialog with its own id. Escape, Enter and both ways of closing
    // therefore have to arrive as WM_COMMAND, or the loop would not return the expected id.
    r.react = [](window& w, unsigned msg, wparam wp, lparam, lresult& result) {
      if (msg != WM_COMMAND) return false;
      end_dialog(w.handle(), static_cast<int>(low_word(wp)));
      result = 0;
      return true;
    };
    const hwnd dialog = make_window(r, window_kind::dialog, gfx::rect::from_size(200, 200, 300, 150));
    ASSERT_NE(dialog, 0u) << c.name;
    // Creation alone must deliver this, before the dialog is shown or its loop runs.
    EXPECT_EQ(r.count(WM_INITDIALOG), 1) << c.name;
    // The pointer over the dialog gives it the keyboard (no window manager).
    gui_test::pointer_to(350, 275);
    const std::function<void(hwnd)> act = c.act;
    struct pending {
      hwnd dialog;
      std::function<void(hwnd)> act;
    } p{dialog, act};
    // run_modal_loop does not return until the dialog ends, so the action has to come from a timer
    // that fires inside it.
    g_timeout_add(
        300,
        [](gpointer data) -> gboolean {
          auto* pend = static_cast<pending*>(data);
          pend->act(pend->dialog);
          return G_SOURCE_REMOVE;
        },
        &p);
    g_timeout_add(5000, [](gpointer data) -> gboolean {
      end_dialog(static_cast<pending*>(data)->dialog, -1);
      return G_SOURCE_REMOVE;
    }, &p);
    // Nothing here destroys the dialog; the check below expects it to be gone when the loop
    // returns.
    const int answer = run_modal_loop(dialog);
    EXPECT_EQ(answer, c.expected) << c.name;
    // The whole list is compared, so a second command from the same key or close request fails
    // too.
    EXPECT_EQ(r.commands(), std::vector<unsigned>{static_cast<unsigned>(c.expected)}) << c.name;
    EXPECT_FALSE(is_window(dialog)) << c.name;
    gui_test::pump_for(50);
  }
}

TEST_F(windows, modal_box_keeps_the_owner_timer_ticking) {
  recorder r;
  const hwnd owner = make_window(r, window_kind::dialog, gfx::rect::from_size(50, 50, 400, 300));
  gui_test::show_and_wait(owner);
  // Ten ticks at 40 ms take about 400 ms, so the box stays up at least that long.
  find_local_window(owner)->set_timer(7, 40);
  // The box is answered once the owner's timer has ticked ten times while
  // it is up, or after 30 s when it never does. The box is centred on the
  // 1280 x 1024 screen; Enter answers its default button.
  struct answering {
    recorder* r;
    std::chrono::steady_clock::time_point give_up;
  } a{&r, std::chrono::steady_clock::now() + std::chrono::seconds(30)};
  g_timeout_add(50, [](gpointer data) -> gboolean {
    const answering* a = static_cast<answering*>(data);
    // Asked every 50 ms while the box blocks the test. When time runs out the box is answered all
    // the same, so the test fails on the tick count and does not hang.
    if (a->r->count(WM_TIMER) < 10 && std::chrono::steady_clock::now() < a->give_up) return G_SOURCE_CONTINUE;
    gui_test::pointer_to(640, 512);
    gui_test::tap_key(XK_Return);
    return G_SOURCE_REMOVE;
  }, &a);
  const int answer = message_box(owner, L"清理完毕", L"提示", MB_OK);
  // Read before anything pumps the loop again, so these ticks came while the box was up.
  const int ticks_before_answer = r.count(WM_TIMER);
  EXPECT_EQ(answer, IDOK);
  EXPECT_GE(ticks_before_answer, 10);
  for (const auto& e : r.all(WM_TIMER)) EXPECT_EQ(e.wp, 7u);
  destroy_window(owner);
}

TEST_F(windows, move_window_delivers_size_and_move_before_it_returns) {
  recorder r;
  const hwnd top = make_window(r, window_kind::top_level, gfx::rect::from_size(10, 10, 200, 100));
  gui_test::show_and_wait(top);
  // Drops what creating and showing sent, so the counts below belong to the move alone.
  r.seen.clear();
  find_local_window(top)->move(120, 80, 320, 240);
  // No pumping between the move and this check: the messages must have been delivered inside the
  // call.
  ASSERT_EQ(r.count(WM_MOVE), 1);
  ASSERT_EQ(r.count(WM_SIZE), 1);
  EXPECT_EQ(x_of(r.all(WM_MOVE)[0].lp), 120);
  EXPECT_EQ(y_of(r.all(WM_MOVE)[0].lp), 80);
  EXPECT_EQ(x_of(r.all(WM_SIZE)[0].lp), 320);
  EXPECT_EQ(y_of(r.all(WM_SIZE)[0].lp), 240);
  EXPECT_EQ(find_local_window(top)->window_rect(), gfx::rect::from_size(120, 80, 320, 240));
  // The X server's later confirmation repeats nothing.
  gui_test::pump_for(300);
  EXPECT_EQ(r.count(WM_MOVE), 1);
  EXPECT_EQ(r.count(WM_SIZE), 1);
  // And the window really is there.
  GdkWindow* gdk = gtk_widget_get_window(static_cast<GtkWidget*>(find_local_window(top)->widget()));
  int x = 0, y = 0;
  // The origin comes from GDK's window and not from the window layer's own record, so it shows
  // that the move took effect beyond that record.
  gdk_window_get_origin(gdk, &x, &y);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 80);
  // A child moved inside its parent: parent client coordinates.
  recorder child_r;
  window_options options;
  options.kind = window_kind::child;
  options.parent = top;
  options.bounds = gfx::rect::from_size(0, 0, 10, 10);
  options.handler = &child_r;
  const hwnd child = create_window(options);
  find_local_window(child)->move(5, 6, 50, 60);
  ASSERT_EQ(child_r.count(WM_MOVE), 1);
  EXPECT_EQ(x_of(child_r.all(WM_MOVE)[0].lp), 5);
  // The message carried the place in the parent, but window_rect is in screen coordinates: 120 + 5
  // = 125 and 80 + 6 = 86.
  EXPECT_EQ(find_local_window(child)->window_rect(), gfx::rect::from_size(125, 86, 50, 60));
  // Destroying the parent must take the child with it.
  destroy_window(top);
  EXPECT_FALSE(is_window(child));
}

// A dialog with one button that its owner paints, already on the screen when the constructor
// returns. The react lambda holds this object's address, so the object must stay where it was
// built.
struct owner_draw_dialog {
  recorder parent;
  hwnd dialog = 0;
  hwnd button = 0;
  int drawn = 0;

  owner_draw_dialog() {
    parent.react = [this](window&, unsigned msg, wparam, lparam lp, lresult& result) {
      if (msg != WM_DRAWITEM) return false;
      const auto* item = reinterpret_cast<const draw_item*>(lp);
      // Red while pressed and green otherwise, so a test can read the button's state from one
      // screen pixel.
      item->target->fill_rect(item->area, (item->state & ODS_SELECTED) ? gfx::rgb(200, 0, 0) : gfx::rgb(0, 120, 0));
      ++drawn;
      result = 1;
      return true;
    };
    dialog = make_window(parent, window_kind::dialog, gfx::rect::from_size(100, 100, 300, 200));
    window_options options;
    options.kind = window_kind::control;
    options.control = control_kind::owner_draw_button;
    options.parent = dialog;
    options.control_id = 1012;
    // The dialog stands at (100, 100), so the button covers x 200 to 279 and y 180 to 209 on the
    // screen. The tests press its centre, (240, 195).
    options.bounds = gfx::rect::from_size(100, 80, 80, 30);
    button = create_window(options);
    gui_test::show_and_wait(dialog);
  }
  // Runs before the members are destroyed, so the recorder is still there for the messages of
  // destruction.
  ~owner_draw_dialog() { destroy_window(dialog); }
};

TEST_F(windows, click_on_owner_draw_button_reaches_the_parent_as_its_command) {
  owner_draw_dialog d;
  ASSERT_NE(d.button, 0u);
  EXPECT_GT(d.drawn, 0);  // the owner painted it
  // The button's face is the owner's green.
  gfx::image shot = gui_test::screenshot();
  EXPECT_EQ(shot.pixel(100 + 140, 100 + 95), gfx::rgb(0, 120, 0));
  gui_test::click_at(100 + 140, 100 + 95);
  gui_test::pump_until([&] { return !d.parent.commands().empty(); }, 30000);
  ASSERT_EQ(d.parent.commands(), std::vector<unsigned>{1012});
  // The wparam holds the control's id in its low word and the notification in its high word; the
  // lparam is the button's handle.
  const auto command = d.parent.all(WM_COMMAND)[0];
  EXPECT_EQ(high_word(command.wp), BN_CLICKED);
  EXPECT_EQ(static_cast<hwnd>(command.lp), d.button);
}

TEST_F(windows, press_on_button_moved_and_released_outside_gives_no_command) {
  owner_draw_dialog d;
  gui_test::pointer_to(100 + 140, 100 + 95);
  gui_test::button(true);
  // While held down over it, the owner draws it pressed.
  EXPECT_TRUE(
      gui_test::pump_until([] { return gui_test::screenshot().pixel(100 + 140, 100 + 95) == gfx::rgb(200, 0, 0); }));
  // Both points, (120, 120) and (130, 270), are inside the dialog but off the button, so the
  // release happens over its parent.
  gui_test::pointer_to(100 + 20, 100 + 20);
  gui_test::pointer_to(100 + 30, 100 + 170);
  gui_test::button(false);
  // A command that must not come cannot be waited for, so the loop gets 200 ms to bring one.
  gui_test::pump_for(200);
  EXPECT_TRUE(d.parent.commands().empty());
}

TEST_F(windows, mouse_leave_arrives_once_after_tracking) {
  recorder r;
  r.react = [](window& w, unsigned msg, wparam, lparam, lresult& result) {
    if (msg != WM_MOUSEMOVE) return false;
    // Tracking is asked for again at each move, and still one leave must arrive.
    w.track_mouse_leave();
    result = 0;
    return true;
  };
  const hwnd top = make_window(r, window_kind::top_level, gfx::rect::from_size(300, 300, 200, 200));
  gui_test::show_and_wait(top);
  gui_test::pointer_to(350, 350);
  gui_test::pointer_to(360, 360);
  EXPECT_GE(r.count(WM_MOUSEMOVE), 1);
  EXPECT_EQ(r.count(WM_MOUSELEAVE), 0);
  // The window ends at 499 on both axes, so this point is well outside.
  gui_test::pointer_to(900, 900);
  gui_test::pump_until([&] { return r.count(WM_MOUSELEAVE) > 0; }, 30000);
  EXPECT_EQ(r.count(WM_MOUSELEAVE), 1);
  // No tracking asked for since: leaving again after entering without a
  // move inside gives nothing more.
  destroy_window(top);
}

TEST_F(windows, window_destroyed_inside_its_own_handler_does_not_crash) {
  // Destroys its window in the middle of a message and then goes on using w. The marker 1000 in
  // the list says that w already counted as destroyed at that point, 0 that it did not.
  struct self_destroying : message_handler {
    std::vector<unsigned> order;
    bool handle_message(window& w, unsigned msg, wparam, lparam, lresult& result) override {
      order.push_back(msg);
      if (msg == WM_LBUTTONDOWN || msg == WM_TIMER) {
        destroy_window(w.handle());
        // The record is still there for the rest of this handler.
        order.push_back(w.destroyed() ? 1000 : 0);
        result = 0;
        return true;
      }
      return false;
    }
  };
  // A click comes in as an X event and a timer from the GLib loop, so destruction is tried from
  // two ways into the handler.
  for (unsigned trigger : {static_cast<unsigned>(WM_LBUTTONDOWN), static_cast<unsigned>(WM_TIMER)}) {
    self_destroying h;
    window_options options;
    options.bounds = gfx::rect::from_size(400, 100, 120, 120);
    options.handler = &h;
    const hwnd top = create_window(options);
    gui_test::show_and_wait(top);
    if (trigger == WM_TIMER) {
      find_local_window(top)->set_timer(1, 20);
    } else {
      gui_test::click_at(450, 150);
    }
    gui_test::pump_until([&] { return !is_window(top); }, 30000);
    EXPECT_FALSE(is_window(top));
    gui_test::pump_for(100);  // later events for the gone window are dropped
    auto destroy_at = std::find(h.order.begin(), h.order.end(), static_cast<unsigned>(WM_DESTROY));
    ASSERT_NE(destroy_at, h.order.end());
    auto nc_destroy_at = std::find(h.order.begin(), h.order.end(), static_cast<unsigned>(WM_NCDESTROY));
    // The client part's message must come before the one that ends the window.
    EXPECT_LT(destroy_at, nc_destroy_at);
    EXPECT_NE(std::find(h.order.begin(), h.order.end(), 1000u), h.order.end());
    // A handle whose window is gone is answered with 0, and the handler is not reached.
    EXPECT_EQ(send_message(top, WM_USER), 0);
  }
}

TEST_F(windows, post_message_from_other_threads_arrives_in_order_on_the_gui_thread) {
  std::vector<std::pair<lparam, std::thread::id>> got;
  recorder r;
  r.react = [&](window&, unsigned msg, wparam, lparam lp, lresult&) {
    if (msg == WM_USER + 5) got.emplace_back(lp, std::this_thread::get_id());
    // True for the posted message alone; everything else goes on to the default handling.
    return msg == WM_USER + 5;
  };
  const hwnd top = make_window(r, window_kind::top_level, gfx::rect::from_size(0, 0, 50, 50));
  std::thread poster([top] {
    for (int i = 0; i < 200; ++i) post_message(top, WM_USER + 5, 0, i);
  });
  // Joined before the loop turns, so all 200 messages are waiting and none has been handled when
  // the next check looks.
  poster.join();
  EXPECT_TRUE(r.all(WM_USER + 5).empty());  // posted, not sent
  gui_test::pump_until([&] { return got.size() == 200; }, 30000);
  ASSERT_EQ(got.size(), 200u);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(got[static_cast<size_t>(i)].first, i);
    // The handler must run on the thread that pumps the loop, this one, and not on the poster's.
    EXPECT_EQ(got[static_cast<size_t>(i)].second, std::this_thread::get_id());
  }
  destroy_window(top);
  // Posting to a destroyed window reports failure.
  EXPECT_FALSE(post_message(top, WM_USER + 5));
}

TEST_F(windows, loop_filters_see_messages_first_and_quit_ends_the_loop_with_its_code) {
  recorder r;
  const hwnd top = make_window(r, window_kind::top_level, gfx::rect::from_size(0, 0, 50, 50));
  struct eat_odd : message_filter {
    int seen = 0;
    // True swallows the message. The lparams are 0 to 3, so the filter sees four, eats 1 and 3,
    // and lets 0 and 2 through to the window.
    bool pre_translate_message(const message& m) override {
      if (m.id != WM_USER + 1) return false;
      ++seen;
      return m.l % 2 == 1;
    }
  } filter;
  struct count_idle : idle_handler {
    int runs = 0;
    // The comma counts the run first and then answers false.
    bool on_idle() override { return ++runs, false; }
  } idle;
  // Declared after the filter and the idle handler, whose addresses it takes, so it is destroyed
  // before them.
  message_loop loop;
  loop.add_filter(&filter);
  loop.add_idle_handler(&idle);
  for (int i = 0; i < 4; ++i) post_message(top, WM_USER + 1, 0, i);
  // The posted messages are already queued; the quit follows 200 ms into run(), which must return
  // its code 2.
  g_timeout_add(200, [](gpointer) -> gboolean { post_quit_message(2); return G_SOURCE_REMOVE; }, nullptr);
  EXPECT_EQ(loop.run(), 2);
  EXPECT_EQ(filter.seen, 4);
  ASSERT_EQ(r.count(WM_USER + 1), 2);
  EXPECT_EQ(r.all(WM_USER + 1)[0].lp, 0);
  EXPECT_EQ(r.all(WM_USER + 1)[1].lp, 2);
  EXPECT_GE(idle.runs, 1);
  destroy_window(top);
}

TEST_F(windows, subclass_sees_messages_first_and_can_pass_them_on) {
  recorder base;
  base.react = [](window&, unsigned msg, wparam, lparam, lresult& result) {
    if (msg != WM_USER) return false;
    result = 10;
    return true;
  };
  const hwnd top = make_window(base, window_kind::top_level, gfx::rect::from_size(0, 0, 50, 50));
  struct adder : message_handler {
    bool handle_message(window& w, unsigned msg, wparam, lparam, lresult& result) override {
      if (msg != WM_USER) return false;
      // Passing this tells the window where in the chain to go on: the next handler is base, which
      // answers 10, and the result is 11.
      result = w.call_next(this, msg, 0, 0) + 1;
      return true;
    }
  } skin;
  find_local_window(top)->subclass(&skin);
  EXPECT_EQ(send_message(top, WM_USER), 11);
  // With the subclass gone the same message reaches base directly and gives 10.
  find_local_window(top)->unsubclass(&skin);
  EXPECT_EQ(send_message(top, WM_USER), 10);
  destroy_window(top);
}

}  // namespace
