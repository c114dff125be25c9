// What the window tests share: a fixture that brings up the window layer on
// the private X server the test runs on (tools/with_xvfb.sh), loop pumping
// with time limits, real input through XTest, screenshots of the screen, and
// a handler that records the messages its window gets.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/gfx/image.h"
#include "platform/ui/window.h"

namespace platform::gfx {
inline void PrintTo(const rect& r, std::ostream* out) {
  *out << "(" << r.left << ", " << r.top << ") - (" << r.right << ", " << r.bottom << ")";
}
}  // namespace platform::gfx

namespace gui_test {

class fixture : public testing::Test {
 protected:
  void SetUp() override;
};

// Runs the GLib loop until `done` holds or `timeout_ms` passed; returns done().
// The default bound is for a hang: on a loaded machine a window or a page
// may take many seconds.
bool pump_until(const std::function<bool()>& done, int timeout_ms = 30000);
void pump_for(int ms);
// Shows the window and waits until the X server has mapped it.
void show_and_wait(platform::ui::hwnd h);

// Real input through the X server (XTest), in screen coordinates.
void pointer_to(int x, int y);
void button(bool down);
void click_at(int x, int y);
// A key press and release by X key symbol (XK_Escape, XK_Return...), with
// `modifier` (XK_Control_L...) held meanwhile when it is not 0.
void tap_key(unsigned long keysym, unsigned long modifier = 0);

// Asks the window to close as a window manager's close button does
// (WM_DELETE_WINDOW); `widget` is a GtkWidget* of a top-level.
void close_like_window_manager(void* widget);

// The whole screen as the X server shows it.
platform::gfx::image screenshot();
// Saves a picture into the build's ui_shots folder; returns its path.
std::string save_shot(const platform::gfx::image& picture, const std::string& name);

// Records every message of its window; `react` may answer some.
struct recorder : platform::ui::message_handler {
  struct entry {
    unsigned msg;
    platform::ui::wparam wp;
    platform::ui::lparam lp;
  };
  std::vector<entry> seen;
  std::function<bool(platform::ui::window&, unsigned, platform::ui::wparam, platform::ui::lparam,
                     platform::ui::lresult&)>
      react;

  bool handle_message(platform::ui::window& w, unsigned msg, platform::ui::wparam wp, platform::ui::lparam lp,
                      platform::ui::lresult& result) override;
  int count(unsigned msg) const;
  std::vector<entry> all(unsigned msg) const;
  // Commands seen, by their low word.
  std::vector<unsigned> commands() const;
};

}  // namespace gui_test
