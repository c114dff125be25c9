// The browser's link to its launcher: the launcher window (the top-level
// window titled child_messages::launcher_title, found once at start), and
// what the browser tells it: its window (child_messages::window_report) and
// requests for new tabs (WM_COPYDATA child_messages::open_item_code).
//
// Thread-safety: GUI thread only.
#pragma once

#include <string>

#include "browser/child_messages.h"
#include "platform/winmsg/window_types.h"

namespace orvia {

class launcher_link {
 public:
  // The launcher window's title.
  static const wchar_t* title() { return child_messages::launcher_title; }

  static launcher_link& ins();

  // Looks for the launcher window and keeps it; 0 when there is none.
  platform::HWND find();
  platform::HWND window() const { return launcher_; }
  // Whether a launcher window exists now (the watchdog's look).
  static bool present();
  // Whether the message being handled comes from the launcher's process.
  bool from_launcher() const;

  // Sends window_report (dialog, own process id) the first time; later
  // calls send nothing. True when this call sent it.
  bool report_window(platform::HWND dialog);
  bool reported() const { return reported_; }

  // Sends WM_COPYDATA open_item_code with the UTF-16 text and its zero; the
  // answer is ignored. False when there is no launcher window.
  bool send_text(const std::wstring& text);

 private:
  platform::HWND launcher_ = 0;
  bool reported_ = false;
};

}  // namespace orvia
