// The messages between the launcher Kestin and its browser children
// Tarvin, spelt once for both programs (doc/farm_browser.md, "Launcher and
// browser"). The place and navigate records of WM_COPYDATA codes 1 and 2
// are child_layout.h.
//
//   launcher_title   the launcher window's title, by which a browser finds
//                    its launcher
//   window_report    11035, browser -> launcher, once per process: wParam
//                    the browser's dialog, lParam its process id
//   show_item        1524 (WM_USER + 500), launcher -> browser: show
//   hide_item        1525 (WM_USER + 501), launcher -> browser: hide
//   open_item_code   WM_COPYDATA code 0, browser -> launcher: the text
//                    open_item_prefix + the account JSON (UTF-16LE with its
//                    zero) asks for a new tab
//
// Thread-safe: constants only.
#pragma once

#include <cstdint>

namespace orvia {

struct child_messages {
  static constexpr const wchar_t* launcher_title = L"Tarvin";
  static constexpr unsigned window_report = 11035;
  static constexpr unsigned show_item = 1524;
  static constexpr unsigned hide_item = 1525;
  static constexpr std::uint64_t open_item_code = 0;
  static constexpr const wchar_t* open_item_prefix = L"OPEN_NEW_ITEM@";
};

}  // namespace orvia
