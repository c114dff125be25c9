// The updater's windows and boxes as a person meets them on the test's X
// server: found by their title (and, for a box, by the size its text gives
// it) and answered with real clicks through XTest. Shared by the updater's
// own tests and the platform line's system test.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/ui/window.h"
#include "tests/platform/ui/gui_test.h"
#include "tests/support/x_windows.h"
#include "ui/cube_msgbox.h"

namespace updater_test {

namespace gfx = platform::gfx;
using test_support::focus_top_level;
using test_support::top_level;
using test_support::top_level_shows;
using test_support::top_levels;

// The frame of the theme the build draws: title 28 px, edges 4 px.
constexpr int kTitleHeight = 28;
constexpr int kEdgeWidth = 4;
constexpr const wchar_t* kBoxTitle = L"Velmora提醒";
constexpr const wchar_t* kMainTitle = L"自动升级";

inline std::vector<top_level> windows_titled(const std::wstring& title) {
  std::vector<top_level> all = top_levels(), matching;
  for (const top_level& t : all)
    if (t.title == platform::wide_to_utf8(title)) matching.push_back(t);
  return matching;
}

struct found_box {
  gfx::rect rect;
  unsigned long id = 0;
};

// Waits for a box whose size is that of a box with `text`.
inline std::optional<found_box> wait_for_box_window(const std::wstring& text, int timeout_ms = 60000) {
  const gfx::rect expected = cube_msgbox::box_rect(text, platform::ui::screen_size());
  std::optional<found_box> found;
  gui_test::pump_until(
      [&] {
        for (const top_level& t : windows_titled(kBoxTitle))
          if (t.rect == expected) found = found_box{t.rect, t.id};
        return found.has_value();
      },
      timeout_ms);
  gui_test::pump_for(300);  // drawn and ready for input
  return found;
}

// The rectangle of a box with `text` once one shows.
inline std::optional<gfx::rect> wait_for_box(const std::wstring& text, int timeout_ms = 60000) {
  const std::optional<found_box> box = wait_for_box_window(text, timeout_ms);
  if (!box) return std::nullopt;
  return box->rect;
}

enum class answer { yes, no, close, ok };

// Clicks like a person: "是" or "否" of a two-button box, "我知道了" of a
// one-button box, or the frame's close button.
inline void click_box(const gfx::rect& r, answer a) {
  const int client_x = r.left + kEdgeWidth, client_y = r.top + kTitleHeight;
  const int half = (r.width() - 59) / 2;
  switch (a) {
    case answer::yes:
      gui_test::click_at(client_x + half - 64 + 20, client_y + 83 + 10);
      break;
    case answer::no:
      gui_test::click_at(client_x + half + 64 + 20, client_y + 83 + 10);
      break;
    case answer::ok:
      gui_test::click_at(client_x + half + 20, client_y + 83 + 10);
      break;
    case answer::close:
      gui_test::click_at(r.right - 39 + 8, r.top + 6 + 8);
      break;
  }
}

// Answers the box like a person who clicks again when a busy machine let
// the first click land before the box took input; true once the box was
// found and went.
inline bool answer_box(const std::wstring& text, answer a, int timeout_ms = 60000) {
  const std::optional<found_box> box = wait_for_box_window(text, timeout_ms);
  if (!box) return false;
  for (int click = 0; click < 6; ++click) {
    click_box(box->rect, a);
    if (gui_test::pump_until([&] { return !top_level_shows(box->id); }, 10000)) return true;
  }
  gui_test::save_shot(gui_test::screenshot(), "updater_box_not_answered");
  return false;
}

// The updater's question when the cloud lists a newer host.
inline std::wstring question(const std::string& version) {
  return L"Velmora有新版本：" + platform::utf8_to_wide(version) + L" 是否升级？";
}

}  // namespace updater_test
