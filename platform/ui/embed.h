// Windows of one process shown inside a window of another (the browser's
// dialog inside the launcher's tab area), through XEmbed.
//
// The guest creates its window with window_options::embedded set (a GtkPlug)
// and hands its native_id() to the host; the host makes an embed host, a
// child window at the place the guest shall fill, and adopts the guest by
// that id. The guest's window then follows the host's place and size; when
// the guest goes (closed, or its process ended without a word), the host
// hides, so that its parent's own drawing shows there again.
// GUI thread only.
#pragma once

#include "platform/gfx/geometry.h"
#include "platform/ui/messages.h"

namespace platform::ui {

// A child window of `parent` at `bounds` (parent client coordinates) that
// can show a window of another process. 0 when the parent does not exist.
hwnd create_embed_host(hwnd parent, const gfx::rect& bounds, int control_id = 0);

// Shows the other process's embedded window `guest_id` (its native_id())
// in the host. False when `host` is no embed host.
bool embed_guest(hwnd host, unsigned long guest_id);

// Whether a guest window is shown in the host right now.
bool has_guest(hwnd host);

}  // namespace platform::ui
