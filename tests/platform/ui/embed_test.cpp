// A window of a child process shown inside a window of this process.
#include <gtk/gtk.h>

#include "platform/gfx/canvas.h"
#include "platform/ui/embed.h"
#include "tests/platform/ui/gui_test.h"
#include "tests/support/child_process.h"

using namespace platform::ui;
namespace gfx = platform::gfx;

namespace {

class embedding : public gui_test::fixture {};

TEST_F(embedding, window_of_a_child_process_shows_inside_the_host_at_its_place) {
  gui_test::recorder frame;
  frame.react = [](window& w, unsigned msg, wparam wp, lparam, lresult& result) {
    if (msg != WM_ERASEBKGND) return false;
    reinterpret_cast<gfx::canvas*>(wp)->fill_rect(w.client_rect(), gfx::rgb(49, 168, 236));
    result = 1;
    return true;
  };
  window_spec spec;
  spec.title = L"Tarvin";
  spec.bounds = gfx::rect::from_size(40, 40, 954, 684);
  spec.handler = &frame;
  const hwnd launcher = create_window(spec);
  gui_test::show_and_wait(launcher);
  // The tab area of the designed launcher: (3, 33), W - 6 by H - 36.
  const hwnd host = create_embed_host(launcher, gfx::rect::from_size(3, 33, 948, 648));
  ASSERT_NE(host, 0u);
  gui_test::pump_for(100);

  const gfx::colour guest_face = gfx::rgb(0x1E, 0x7D, 0x4A);
  char face_text[16];
  std::snprintf(face_text, sizeof face_text, "%x", guest_face);
  test_support::running_child guest(test_support::binary_folder() + "/ui_embed_guest", {face_text});
  const std::string id_line = guest.read_line();
  ASSERT_FALSE(id_line.empty());
  ASSERT_TRUE(embed_guest(host, std::stoul(id_line)));
  ASSERT_TRUE(gui_test::pump_until([&] { return has_guest(host); }, 5000));

  gfx::image shot;
  const auto shows_guest = [&] {
    shot = gui_test::screenshot();
    return shot.pixel(40 + 3 + 600, 40 + 33 + 400) == guest_face;
  };
  ASSERT_TRUE(gui_test::pump_until(shows_guest, 5000));
  gui_test::save_shot(shot, "embedded_child_window");
  // The guest fills exactly the tab area; the launcher's frame stays around it.
  EXPECT_EQ(shot.pixel(40 + 3, 40 + 33), guest_face);
  EXPECT_EQ(shot.pixel(40 + 950, 40 + 680), guest_face);
  EXPECT_EQ(shot.pixel(40 + 2, 40 + 300), gfx::rgb(49, 168, 236));
  EXPECT_EQ(shot.pixel(40 + 400, 40 + 32), gfx::rgb(49, 168, 236));
  EXPECT_EQ(shot.pixel(40 + 951, 40 + 300), gfx::rgb(49, 168, 236));
  EXPECT_EQ(shot.pixel(40 + 400, 40 + 681), gfx::rgb(49, 168, 236));

  // The host moves; the guest follows.
  find_local_window(host)->move(3, 33, 400, 300);
  ASSERT_TRUE(gui_test::pump_until(
      [&] {
        shot = gui_test::screenshot();
        return shot.pixel(40 + 3 + 500, 40 + 33 + 100) != guest_face;
      },
      5000));
  EXPECT_EQ(shot.pixel(40 + 3 + 399, 40 + 33 + 299), guest_face);
  EXPECT_EQ(guest.finish(), 0);
  destroy_window(launcher);
}

}  // namespace
