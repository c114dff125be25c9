// A window of a child process shown inside a window of this process.
#include <gtk/gtk.h>
#include <signal.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/canvas.h"
#include "platform/ui/embed.h"
#include "tests/platform/ui/gui_test.h"
#include "tests/support/child_process.h"

using namespace platform::ui;
namespace gfx = platform::gfx;

namespace {

class embedding : public gui_test::fixture {};

const gfx::colour kFrame = gfx::rgb(0x31, 0xA8, 0xEC);  // the launcher's blue

// A launcher-like window titled "Tarvin" in the frame colour; `more` may
// answer further messages first.
hwnd make_launcher(gui_test::recorder& frame, gfx::point at,
                   std::function<bool(unsigned, wparam, lparam)> more = {}) {
  frame.react = [more](window& w, unsigned msg, wparam wp, lparam lp, lresult& result) {
    result = 1;
    if (more && more(msg, wp, lp)) return true;
    if (msg != WM_ERASEBKGND) return false;
    reinterpret_cast<gfx::canvas*>(wp)->fill_rect(w.client_rect(), kFrame);
    return true;
  };
  window_options options;
  options.title = L"Tarvin";
  options.bounds = gfx::rect::from_size(at.x, at.y, 954, 684);
  options.handler = &frame;
  const hwnd launcher = create_window(options);
  gui_test::show_and_wait(launcher);
  return launcher;
}

// Starts a guest process that fills its window with `face` and shows that
// window in `host`; null when it did not come.
std::unique_ptr<test_support::running_child> embed_a_guest(hwnd host, gfx::colour face) {
  char face_text[16];
  std::snprintf(face_text, sizeof face_text, "%x", face);
  auto guest = std::make_unique<test_support::running_child>(test_support::binary_folder() + "/ui_embed_guest",
                                                             std::vector<std::string>{face_text});
  const std::string id_line = guest->read_line();
  if (id_line.empty() || !embed_guest(host, std::stoul(id_line))) return nullptr;
  if (!gui_test::pump_until([&] { return has_guest(host); }, 30000)) return nullptr;
  return guest;
}

TEST_F(embedding, window_of_a_child_process_shows_inside_the_host_at_its_place) {
  gui_test::recorder frame;
  const hwnd launcher = make_launcher(frame, gfx::point{40, 40});
  ASSERT_TRUE(gui_test::pump_until([] { return gui_test::screenshot().pixel(40 + 500, 40 + 500) == kFrame; }, 30000));
  // The tab area of the designed launcher: (3, 33), W - 6 by H - 36.
  const hwnd host = create_embed_host(launcher, gfx::rect::from_size(3, 33, 948, 648));
  ASSERT_NE(host, 0u);
  gui_test::pump_for(100);

  const gfx::colour guest_face = gfx::rgb(0x1E, 0x7D, 0x4A);
  const std::unique_ptr<test_support::running_child> guest = embed_a_guest(host, guest_face);
  ASSERT_TRUE(guest);

  gfx::image shot;
  const auto shows_guest = [&] {
    shot = gui_test::screenshot();
    return shot.pixel(40 + 3 + 600, 40 + 33 + 400) == guest_face;
  };
  const bool shown = gui_test::pump_until(shows_guest, 30000);
  gui_test::save_shot(shot, "embedded_child_window");
  ASSERT_TRUE(shown);
  // The guest fills exactly the tab area; the launcher's frame stays around it.
  EXPECT_EQ(shot.pixel(40 + 3, 40 + 33), guest_face);
  EXPECT_EQ(shot.pixel(40 + 950, 40 + 680), guest_face);
  EXPECT_EQ(shot.pixel(40 + 2, 40 + 300), kFrame);
  EXPECT_EQ(shot.pixel(40 + 400, 40 + 32), kFrame);
  EXPECT_EQ(shot.pixel(40 + 951, 40 + 300), kFrame);
  EXPECT_EQ(shot.pixel(40 + 400, 40 + 681), kFrame);

  // The host moves; the guest follows.
  find_local_window(host)->move(3, 33, 400, 300);
  ASSERT_TRUE(gui_test::pump_until(
      [&] {
        shot = gui_test::screenshot();
        return shot.pixel(40 + 3 + 500, 40 + 33 + 100) != guest_face;
      },
      30000));
  EXPECT_EQ(shot.pixel(40 + 3 + 399, 40 + 33 + 299), guest_face);
  EXPECT_EQ(guest->finish(), 0);
  destroy_window(launcher);
}

TEST_F(embedding, the_place_of_a_guest_whose_process_was_killed_shows_the_parent_again) {
  gui_test::recorder frame;
  const hwnd launcher = make_launcher(frame, gfx::point{40, 40});
  const hwnd host = create_embed_host(launcher, gfx::rect::from_size(3, 33, 948, 648));
  ASSERT_NE(host, 0u);
  const gfx::colour guest_face = gfx::rgb(0x1E, 0x7D, 0x4A);
  const std::unique_ptr<test_support::running_child> guest = embed_a_guest(host, guest_face);
  ASSERT_TRUE(guest);
  ASSERT_TRUE(gui_test::pump_until(
      [&] { return gui_test::screenshot().pixel(40 + 3 + 600, 40 + 33 + 400) == guest_face; }, 30000));
  // Killed, it never says it goes: the host hides all the same.
  guest->send_signal(SIGKILL);
  gfx::image shot;
  const bool parent_shows = gui_test::pump_until(
      [&] {
        shot = gui_test::screenshot();
        return shot.pixel(40 + 3 + 600, 40 + 33 + 400) == kFrame && shot.pixel(40 + 3, 40 + 33) == kFrame;
      },
      30000);
  gui_test::save_shot(shot, "killed_guest_place");
  EXPECT_TRUE(parent_shows) << std::hex << shot.pixel(40 + 3 + 600, 40 + 33 + 400);
  EXPECT_FALSE(has_guest(host));
  guest->finish();
  destroy_window(launcher);
}

TEST_F(embedding, child_dialog_of_another_process_reports_itself_and_shows_where_the_host_places_it) {
  // The launcher's side: found by its title, told of the child with 11035,
  // places it with WM_COPYDATA code 1 and shows it with 1524.
  hwnd child = 0;
  unsigned long child_pid = 0;
  gui_test::recorder frame;
  const hwnd launcher = make_launcher(frame, gfx::point{100, 60}, [&](unsigned msg, wparam wp, lparam lp) {
    if (msg != 11035) return false;
    child = static_cast<hwnd>(wp);
    child_pid = static_cast<unsigned long>(lp);
    return true;
  });

  const gfx::colour guest_face = gfx::rgb(0x1E, 0x4A, 0x9D);
  char face_text[16];
  std::snprintf(face_text, sizeof face_text, "%x", guest_face);
  test_support::running_child guest(test_support::binary_folder() + "/ui_embed_guest", {face_text, "Tarvin"});
  // The child's creation waits for this process's layer to make its place,
  // so the loop runs before its line is read.
  ASSERT_TRUE(gui_test::pump_until([&] { return child != 0; }, 30000));
  const std::string handle_line = guest.read_line();
  ASSERT_FALSE(handle_line.empty());
  EXPECT_EQ(std::to_string(child), handle_line);
  EXPECT_EQ(owner_process_of(child), child_pid);
  EXPECT_TRUE(is_window(child));

  const std::int32_t place[4] = {3, 33, 954 - 6, 684 - 36};
  copy_data record;
  record.dwData = 1;
  record.cbData = sizeof place;
  record.lpData = place;
  EXPECT_EQ(send_message(child, WM_COPYDATA, launcher, reinterpret_cast<lparam>(&record)), 1);
  EXPECT_EQ(send_message(child, WM_USER + 500), 1);

  gfx::image shot;
  const bool shown = gui_test::pump_until(
      [&] {
        shot = gui_test::screenshot();
        return shot.pixel(100 + 3 + 600, 60 + 33 + 400) == guest_face;
      },
      30000);
  gui_test::save_shot(shot, "child_dialog_of_other_process");
  ASSERT_TRUE(shown);
  EXPECT_EQ(shot.pixel(100 + 3, 60 + 33), guest_face);
  EXPECT_EQ(shot.pixel(100 + 950, 60 + 680), guest_face);
  EXPECT_EQ(shot.pixel(100 + 2, 60 + 300), kFrame);
  EXPECT_EQ(shot.pixel(100 + 400, 60 + 32), kFrame);
  EXPECT_EQ(shot.pixel(100 + 951, 60 + 300), kFrame);

  // The child goes: its place shows the launcher again.
  EXPECT_EQ(guest.finish(), 0);
  ASSERT_TRUE(gui_test::pump_until(
      [&] { return gui_test::screenshot().pixel(100 + 3 + 600, 60 + 33 + 400) == kFrame; }, 30000));
  EXPECT_FALSE(is_window(child));
  destroy_window(launcher);
}

TEST_F(embedding, unplaced_guests_cover_nothing_and_a_hidden_one_made_last_leaves_the_shown_one_in_view) {
  // Two child dialogs of other processes at the same place, as the
  // launcher's tabs are; the one made last stays hidden.
  std::vector<hwnd> children;
  gui_test::recorder frame;
  const hwnd launcher = make_launcher(frame, gfx::point{100, 60}, [&](unsigned msg, wparam wp, lparam) {
    if (msg != 11035) return false;
    children.push_back(static_cast<hwnd>(wp));
    return true;
  });
  const gfx::colour shown_face = gfx::rgb(0x1E, 0x4A, 0x9D);
  const gfx::colour hidden_face = gfx::rgb(0x9D, 0x4A, 0x1E);
  std::vector<std::unique_ptr<test_support::running_child>> guests;
  for (const gfx::colour face : {shown_face, hidden_face}) {
    char face_text[16];
    std::snprintf(face_text, sizeof face_text, "%x", face);
    guests.push_back(std::make_unique<test_support::running_child>(
        test_support::binary_folder() + "/ui_embed_guest", std::vector<std::string>{face_text, "Tarvin"}));
    const std::size_t made = guests.size();
    ASSERT_TRUE(gui_test::pump_until([&] { return children.size() == made; }, 30000));
    ASSERT_FALSE(guests.back()->read_line().empty());
  }
  // Not placed yet: nothing of theirs covers the frame's top-left corner.
  gui_test::pump_for(300);
  gfx::image shot = gui_test::screenshot();
  EXPECT_EQ(shot.pixel(100 + 2, 60 + 300), kFrame);
  EXPECT_EQ(shot.pixel(100 + 400, 60 + 20), kFrame);

  const std::int32_t place[4] = {3, 33, 954 - 6, 684 - 36};
  copy_data record;
  record.dwData = 1;
  record.cbData = sizeof place;
  record.lpData = place;
  for (const hwnd child : children) EXPECT_EQ(send_message(child, WM_COPYDATA, launcher, reinterpret_cast<lparam>(&record)), 1);
  EXPECT_EQ(send_message(children[0], WM_USER + 500), 1);
  const bool shown = gui_test::pump_until(
      [&] {
        shot = gui_test::screenshot();
        return shot.pixel(100 + 3 + 600, 60 + 33 + 400) == shown_face && shot.pixel(100 + 3, 60 + 33) == shown_face;
      },
      30000);
  gui_test::save_shot(shot, "shown_guest_under_a_hidden_one");
  EXPECT_TRUE(shown) << std::hex << shot.pixel(100 + 3 + 600, 60 + 33 + 400);
  EXPECT_EQ(shot.pixel(100 + 950, 60 + 680), shown_face);
  EXPECT_EQ(shot.pixel(100 + 2, 60 + 300), kFrame);
  EXPECT_EQ(shot.pixel(100 + 400, 60 + 20), kFrame);
  for (auto& guest : guests) EXPECT_EQ(guest->finish(), 0);
  destroy_window(launcher);
}

}  // namespace
