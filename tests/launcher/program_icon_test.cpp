// Icon 128 on the launcher's window and on the dialog of its browser child
// (the real Tarvin): the pictures the task bar and window lists show, read
// back from the X server as _NET_WM_ICON and compared with the theme's.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// Xlib's None and Bool would hide GoogleTest's own.
#undef None
#undef Bool

#include <filesystem>
#include <string>
#include <vector>

#include "common/skin_theme.h"
#include "platform/gfx/image.h"
#include "platform/text.h"
#include "tests/launcher/launcher_test_kit.h"
#include "tests/platform/ui/gui_test.h"

using namespace launcher_test;

namespace {

class program_icon : public gui_test::fixture {};

// Gives an empty string for a window without a name, so untitled windows simply fail the
// comparison. Xlib allocates the name, hence the XFree.
std::string x_title(Display* d, Window w) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(d, w, &name) && name) title = name;
  if (name) XFree(name);
  return title;
}

// The first window titled `title` anywhere in the tree below `w`.
Window x_window_titled(Display* d, Window w, const std::string& title) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    // Depth first: a child's own title is tried before its subtree. This reaches windows embedded
    // in another window, which a search of the top-level ones would miss, and it does not ask
    // whether they are mapped.
    found = x_title(d, children[i]) == title ? children[i] : x_window_titled(d, children[i], title);
  }
  if (children) XFree(children);
  return found;
}

// The pictures of a window's _NET_WM_ICON: width, height, then ARGB rows,
// one after the other.
std::vector<gfx::image> icons_of(Display* d, Window w) {
  std::vector<gfx::image> icons;
  const Atom property = XInternAtom(d, "_NET_WM_ICON", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  // The length is counted in 32-bit units, so up to 4 MiB are read. A window without the property
  // still gives Success but no items, and the list comes out empty.
  if (XGetWindowProperty(d, w, property, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &items, &left, &data) !=
          Success ||
      !data) {
    return icons;
  }
  // Format 32 comes as longs.
  const auto* values = reinterpret_cast<const unsigned long*>(data);
  // Each round starts at a width and height pair. A 16 x 16 picture followed by a 32 x 32 one
  // takes 2 + 256 + 2 + 1024 = 1284 items, with the second pair at index 258.
  for (unsigned long at = 0; at + 2 <= items;) {
    const int width = static_cast<int>(values[at]), height = static_cast<int>(values[at + 1]);
    at += 2;
    // A size that is not positive, or more pixels than the items left, ends the reading and keeps
    // the pictures before it. The cast makes the product unsigned long, so large sizes do not
    // overflow int.
    if (width <= 0 || height <= 0 || at + static_cast<unsigned long>(width) * height > items) break;
    gfx::image picture = gfx::image::blank(width, height, 0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x, ++at) {
        // The alpha byte is dropped: 0xFF336699 becomes red 0x33, green 0x66, blue 0x99.
        picture.set_pixel(x, y, gfx::rgb((values[at] >> 16) & 0xFF, (values[at] >> 8) & 0xFF, values[at] & 0xFF));
      }
    }
    icons.push_back(picture);
  }
  XFree(data);
  return icons;
}

TEST_F(program_icon, the_launcher_and_its_browser_dialog_show_icon_128) {
  if (!std::filesystem::exists(test_support::binary_folder() + "/Tarvin")) GTEST_SKIP() << "no Tarvin in this build";
  install where("Tarvin");
  // Both settings point at the local machine, so neither the login page nor the script is asked of
  // an outside server.
  launcher_process kestin(where, {"VELMORA_SETTING_LOGIN_PAGE_URL=http://127.0.0.1:9/login",
                                  "VELMORA_SETTING_WRAPPER_SCRIPT_URL=http://127.0.0.1:9/wrapper.js"});
  ASSERT_NE(launcher_window(kestin.pid()), 0u) << launcher_log();
  // The log has to show the child's window before the search for its dialog starts; the whole log
  // is printed if it never does.
  ASSERT_TRUE(wait_until([] { return count_lines_with(launcher_log(), "tab 1000 child window") == 1; }, 60000))
      << launcher_log();
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const Window launcher = find_x_window(d, "Tarvin");
  Window browser = 0;
  ASSERT_TRUE(wait_until([&] { return (browser = x_window_titled(d, DefaultRootWindow(d), "Velmora_Item_Browser")); },
                         60000));
  ASSERT_NE(launcher, 0u);

  const std::string theme = std::string(VELMORA_THEMES_DIR) + "/kestin/";
  const gfx::image big = gfx::image::load(theme + platform::wide_to_utf8(cube_ui::skin_theme::icon_128_big));
  const gfx::image small = gfx::image::load(theme + platform::wide_to_utf8(cube_ui::skin_theme::icon_128_small));
  // The loop below picks the picture to compare by the width 32, so the theme's two files must
  // really have these sizes.
  ASSERT_EQ(big.width(), 32);
  ASSERT_EQ(small.width(), 16);
  for (const auto& [name, window] : {std::pair<std::string, Window>{"launcher", launcher}, {"browser", browser}}) {
    std::vector<gfx::image> icons;
    // A window can be found before its icon property is set, so the two pictures are polled for
    // and not read once.
    ASSERT_TRUE(wait_until([&] { return (icons = icons_of(d, window)).size() == 2; }, 60000)) << name;
    for (const gfx::image& icon : icons) {
      // Any width other than 32 is held against the small picture, and the size checks then catch
      // an unexpected one.
      const gfx::image& drawn = icon.width() == 32 ? big : small;
      ASSERT_EQ(icon.dimensions().width, drawn.width()) << name;
      ASSERT_EQ(icon.dimensions().height, drawn.height()) << name;
      // Counted over the whole picture, so a mismatch gives one failure with its extent instead of
      // one for each pixel.
      int differing = 0;
      for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) differing += icon.pixel(x, y) != drawn.pixel(x, y);
      EXPECT_EQ(differing, 0) << name << " " << icon.width();
    }
    gui_test::save_shot(icons[0], "program_icon_" + name);
  }
  gui_test::save_shot(gui_test::screenshot(), "program_icon_launcher_window");
  XCloseDisplay(d);
}

}  // namespace
