// System-wide hot keys (the designed RegisterHotKey): a key combination
// taken for a window while it is registered, so that no other program gets
// it; pressing it posts WM_HOTKEY (wParam = the id) to the window. Over X11
// a passive grab of the key on the root window, whichever lock keys are on.
// GUI thread only.
#pragma once

#include "platform/ui/messages.h"

namespace platform::ui {

enum : unsigned { MOD_ALT = 0x0001, MOD_CONTROL = 0x0002, MOD_SHIFT = 0x0004 };

// Takes `modifiers` + `virtual_key` ('A'..'Z', '0'..'9') for `window` under
// `id`. False when another program holds the combination, the key is
// unknown, or the id is already registered.
bool register_hot_key(hwnd window, int id, unsigned modifiers, unsigned virtual_key);
// Gives the combination of `id` back. False when it was not registered.
bool unregister_hot_key(hwnd window, int id);

}  // namespace platform::ui
