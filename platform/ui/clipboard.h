// The desktop clipboard (the designed CF_TEXT clipboard of the window): a
// text put there is what other programs paste.
// GUI thread only.
#pragma once

#include <string>

namespace platform::ui {

// Replaces the clipboard's content with `text` (as UTF-8). False when there
// is no display.
bool set_clipboard_text(const std::wstring& text);
// The clipboard's text now ("" when it holds none), waiting for its owner.
std::wstring clipboard_text();

}  // namespace platform::ui
