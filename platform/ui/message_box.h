// The designed MessageBox: a real modal GTK dialog with the caption, the text
// and the buttons asked for. The owner's timers and cross-process messages
// keep running while it is open (one GLib context), but the owner takes no
// input. Returns IDOK, IDCANCEL, IDYES or IDNO; closing the box counts as
// Cancel (No for Yes/No, OK for a box with OK alone).
// Any thread: called off the GUI thread (the updater's download thread),
// the box is shown by the GUI thread, whose loop must be running, and the
// caller waits for the answer. `owner` may be 0 (a box of its own).
#pragma once

#include <string>

#include "platform/ui/messages.h"

namespace platform::ui {

enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_YESNO = 0x4,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
};

int message_box(hwnd owner, const std::wstring& text, const std::wstring& caption, unsigned type = MB_OK);

}  // namespace platform::ui
