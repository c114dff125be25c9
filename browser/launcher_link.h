// The browser's link to its launcher: the launcher window (the top-level
// window titled "Tarvin", found once at start), and what the browser tells
// it. Messages (doc/farm_browser.md, "Launcher and browser"):
//   11035        browser -> launcher, once per process: wParam the browser's
//                dialog, lParam the browser's process id
//   WM_COPYDATA  code 0, browser -> launcher: "OPEN_NEW_ITEM@" + account JSON
//
// Thread-safety: GUI thread only.
#pragma once

#include <string>

#include "platform/winmsg/window_types.h"

namespace orvia {

class launcher_link {
 public:
  static constexpr platform::UINT kWindowReport = 11035;
  static constexpr platform::UINT kShowItem = 1524;  // WM_USER + 500
  static constexpr platform::UINT kHideItem = 1525;  // WM_USER + 501
  static constexpr std::uint64_t kOpenItemCode = 0;

  // The launcher window's title.
  static const wchar_t* title() { return L"Tarvin"; }

  static launcher_link& ins();

  // Looks for the launcher window and keeps it; 0 when there is none.
  platform::HWND find();
  platform::HWND window() const { return launcher_; }
  // Whether a launcher window exists now (the watchdog's look).
  static bool present();
  // Whether the message being handled comes from the launcher's process.
  bool from_launcher() const;

  // Sends 11035 (dialog, own process id) the first time; later calls send
  // nothing. True when this call sent it.
  bool report_window(platform::HWND dialog);
  bool reported() const { return reported_; }

  // Sends WM_COPYDATA code 0 with the UTF-16 text and its zero; the answer
  // is ignored. False when there is no launcher window.
  bool send_text(const std::wstring& text);

 private:
  platform::HWND launcher_ = 0;
  bool reported_ = false;
};

}  // namespace orvia
