// The face colour a stand-in browser child fills its window with, from the
// account's user name, so that a screenshot tells the tabs' windows apart.
#pragma once

#include <string>

#include "platform/gfx/geometry.h"

namespace launcher_test {

inline platform::gfx::colour standin_face(const std::string& username) {
  if (username == "tarvin") return platform::gfx::rgb(0x1E, 0x7D, 0x4A);  // the account manager
  unsigned hash = 2166136261u;
  for (unsigned char c : username) hash = (hash ^ c) * 16777619u;
  return platform::gfx::rgb(0x40 + (hash & 0x7F), 0x20 + ((hash >> 8) & 0x5F), 0x60 + ((hash >> 16) & 0x7F));
}

// WM_COPYDATA code the tests send a stand-in: forward the text to the
// launcher as "OPEN_NEW_ITEM@" + text.
constexpr unsigned long standin_ask_new_tab = 77;
// WM_COPYDATA code the tests send a stand-in: end at once with the exit
// code the text gives.
constexpr unsigned long standin_exit_with = 78;

// What the stand-in of the account "chatty" writes to its stderr: far more
// than a pipe holds (64 KiB).
constexpr int chatty_lines = 4096;
constexpr int chatty_line_bytes = 1024;

}  // namespace launcher_test
