/*
 * Takes key combinations from the X server with passive grabs on the root window and turns their
 * presses into posted messages. Registration grabs the key and records it in one process-wide
 * list; a single filter on the root window, present only while that list has entries, looks each
 * press up there. Grabbing, matching and releasing must agree on which lock bits are ignored, so
 * kLockMasks and the mask in on_root_event have to change together.
 */
#include "platform/ui/hot_key.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <vector>

#include "platform/ui/window.h"

namespace platform::ui {
namespace {

struct hot_key {
  hwnd window;
  int id;
  unsigned x_modifiers;
  int keycode;
};

std::vector<hot_key>& registered() {
  static std::vector<hot_key> keys;
  return keys;
}

// The lock keys that must not change what a combination means.
const unsigned kLockMasks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer) {
  const XEvent* e = static_cast<const XEvent*>(native);
  if (e->type != KeyPress) return GDK_FILTER_CONTINUE;
  // The grabs also fire with the lock keys on, so their bits are removed before the exact
  // comparison: Control with Mod2 compares as Control.
  const unsigned state = e->xkey.state & ~(LockMask | Mod2Mask);
  for (const hot_key& k : registered()) {
    if (static_cast<int>(e->xkey.keycode) == k.keycode && state == k.x_modifiers) {
      // Posted, so the window's handler runs after this filter has returned and may change the
      // list being walked here.
      post_message(k.window, WM_HOTKEY, static_cast<wparam>(k.id), 0);
      return GDK_FILTER_REMOVE;
    }
  }
  return GDK_FILTER_CONTINUE;
}

Display* x_display() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display) ? GDK_DISPLAY_XDISPLAY(display) : nullptr;
}

void ungrab(Display* d, const hot_key& k) {
  for (unsigned lock : kLockMasks) XUngrabKey(d, k.keycode, k.x_modifiers | lock, DefaultRootWindow(d));
}

}  // namespace

bool register_hot_key(hwnd window, int id, unsigned modifiers, unsigned virtual_key) {
  Display* d = x_display();
  if (!d) return false;
  for (const hot_key& k : registered()) {
    if (k.window == window && k.id == id) return false;
  }
  const bool letter = virtual_key >= 'A' && virtual_key <= 'Z';
  const bool digit = virtual_key >= '0' && virtual_key <= '9';
  if (!letter && !digit) return false;
  // Letter and digit keysyms are consecutive: 'C' gives XK_a + 2, which is XK_c.
  const KeySym sym =
      letter ? static_cast<KeySym>(XK_a + (virtual_key - 'A')) : static_cast<KeySym>(XK_0 + (virtual_key - '0'));
  hot_key k{window, id, 0, XKeysymToKeycode(d, sym)};
  if (k.keycode == 0) return false;
  if (modifiers & MOD_ALT) k.x_modifiers |= Mod1Mask;
  if (modifiers & MOD_CONTROL) k.x_modifiers |= ControlMask;
  if (modifiers & MOD_SHIFT) k.x_modifiers |= ShiftMask;
  GdkDisplay* display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(display);
  // X compares a grab's modifiers exactly, so one combination needs four grabs, one for each lock
  // state.
  for (unsigned lock : kLockMasks) {
    XGrabKey(d, k.keycode, k.x_modifiers | lock, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
  }
  // Grab errors arrive asynchronously; the sync brings them in while the trap is still set.
  XSync(d, False);
  if (gdk_x11_display_error_trap_pop(display) != 0) {
    // Another client holds it (BadAccess): give back what we got.
    gdk_x11_display_error_trap_push(display);
    ungrab(d, k);
    XSync(d, False);
    gdk_x11_display_error_trap_pop_ignored(display);
    return false;
  }
  if (registered().empty()) gdk_window_add_filter(gdk_get_default_root_window(), on_root_event, nullptr);
  registered().push_back(k);
  return true;
}

bool unregister_hot_key(hwnd window, int id) {
  auto& keys = registered();
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    if (it->window != window || it->id != id) continue;
    if (Display* d = x_display()) {
      GdkDisplay* display = gdk_display_get_default();
      gdk_x11_display_error_trap_push(display);
      ungrab(d, *it);
      XSync(d, False);
      gdk_x11_display_error_trap_pop_ignored(display);
    }
    keys.erase(it);
    if (keys.empty()) gdk_window_remove_filter(gdk_get_default_root_window(), on_root_event, nullptr);
    return true;
  }
  return false;
}

}  // namespace platform::ui
