// The record the launcher sends a browser window with WM_COPYDATA: code 1
// places the window, code 2 makes it navigate to the record's text. Layout
// (4116 bytes, little-endian), also in doc/farm_browser.md:
//   0  int32  x       left edge in the launcher's client coordinates
//   4  int32  y       top edge
//   8  int32  width
//  12  int32  height
//  16  int32  length  UTF-16 units of the text with its terminating zero
//  20  UTF-16[2048]   the text and its zero; the units after it are not cleared
//
// Thread-safe: no state.
#pragma once

#include <cstdint>
#include <string>

#include "platform/winmsg/window_types.h"

namespace orvia {

struct child_layout {
  static constexpr std::uint64_t kPlace = 1;
  static constexpr std::uint64_t kNavigate = 2;
  static constexpr std::uint32_t kTextUnits = 2048;
  static constexpr std::uint32_t kRecordBytes = 20 + kTextUnits * 2;  // 4116

  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  // The text: up to its first zero unit, at most `length` units and never
  // beyond the record (lengths above 2048 count as 2048, negative ones as 0).
  std::wstring text;
};

// Reads a record. False, `out` untouched, for a record shorter than 4116
// bytes or without data; bytes beyond the 4116 are not looked at.
bool read_child_layout(const platform::COPYDATASTRUCT& record, child_layout& out);

// The 4116 record bytes of a layout, as the launcher fills them: the text
// (cut to 2047 units) with its zero, `length` = its units + 1, the rest zero.
std::string child_layout_bytes(const child_layout& layout);

}  // namespace orvia
