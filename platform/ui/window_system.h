// Inside the window layer: the table of this process's windows and the
// dispatch every message goes through. Not part of the layer's interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/window.h"

typedef struct _GtkWidget GtkWidget;

namespace platform::ui {

class window_system {
 public:
  // The window of a handle, kept alive for as long as the caller holds it.
  static std::shared_ptr<window> lookup(hwnd h);
  // Runs the handler chain, newest first, then the default handling.
  // `handled` says whether a handler (not the default) took the message.
  static lresult dispatch(window& w, unsigned msg, wparam wp, lparam lp, bool* handled = nullptr);
  static hwnd create(const window_options& options);
  // The window procedure the window-message layer calls for messages that
  // other processes send or post to our windows.
  static lresult from_other_process(hwnd h, unsigned msg, wparam wp, lparam lp);
  static bool destroy(hwnd h);
  static void connect_signals(window& w);
  static void place_in_parent(window& w);
  static void recompute_client_area(window& w);
  static void note_configure(window& w, int x, int y, int width, int height);
  static bool pointer_left(window& w);
  static void note_state(window& w, bool minimized, bool maximized);
  static window* top_level_of(window& w);
  static hwnd hwnd_of_widget(void* widget);
  // BM_SETCHECK on a check box: the state changes without a click.
  static void set_check_quietly(window& w, bool checked);
};

// Ends the modal loop that runs for `dialog`, if any (the dialog is going).
void end_modal_of(hwnd dialog);

// Marks a loop that GTK runs itself (a message box's gtk_dialog_run) for its
// lifetime, so that the program's filters stay out of it, as they stay out of
// a system box, and a quit can stop it through `stop`.
struct loop_frame;
class foreign_loop_scope {
 public:
  explicit foreign_loop_scope(std::function<void()> stop);
  ~foreign_loop_scope();
  foreign_loop_scope(const foreign_loop_scope&) = delete;
  foreign_loop_scope& operator=(const foreign_loop_scope&) = delete;

 private:
  loop_frame* frame_;
};

// Whether the caller is the thread that brought GTK up (initialize()).
bool on_gui_thread();

// Handles travel as the user data of GTK signals.
inline hwnd handle_from(void* data) { return static_cast<hwnd>(reinterpret_cast<std::uintptr_t>(data)); }
inline void* data_from(hwnd h) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(h)); }
inline GtkWidget* as_widget(void* p) { return static_cast<GtkWidget*>(p); }

// Tags a GTK widget with the handle of the window it shows.
void tag_widget(void* widget, hwnd h);

// Has the X server fill every newly shown or exposed part of the widget's
// own X window with `face` before the owner draws: a window whose drawing
// comes late (another process that is busy, a page still loading) shows its
// face meanwhile, never the pixels that stood there before. For the windows
// that cross processes: an embed host's socket and an embedded window.
void set_server_background(GtkWidget* widget, gfx::colour face);

}  // namespace platform::ui
