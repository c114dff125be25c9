// The GUI thread's message loop over the GLib main loop: message filters
// (the designed PreTranslateMessage), idle handlers, quitting with an exit
// code, and the nested loops of modal dialogs and message boxes. Timers,
// posted messages, X input and cross-process messages are all sources of the
// one GLib context, so they keep running inside a nested loop.
// Thread-safety: GUI thread only (post_message() in window.h is the door for
// other threads).
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/messages.h"
#include "platform/ui/window.h"

namespace platform::ui {

class message_filter {
 public:
  virtual ~message_filter() = default;
  // Sees input and posted messages before their window does; true consumes.
  virtual bool pre_translate_message(const message& m) = 0;
};

class idle_handler {
 public:
  virtual ~idle_handler() = default;
  // Runs when the loop has nothing else to do; the answer is not used.
  virtual bool on_idle() = 0;
};

class message_loop {
 public:
  message_loop() = default;
  message_loop(const message_loop&) = delete;
  message_loop& operator=(const message_loop&) = delete;
  ~message_loop();

  // Filters and idle handlers are borrowed; remove them before they go.
  void add_filter(message_filter* f);
  void remove_filter(message_filter* f);
  void add_idle_handler(idle_handler* h);
  void remove_idle_handler(idle_handler* h);

  // Runs until post_quit_message(); returns its code.
  int run();
  bool running() const { return running_; }

  // The innermost loop running on this thread (nullptr outside run()).
  static message_loop* current();

  // Used by the dispatcher: filters of this loop, in the order added.
  bool filter(const message& m);
  void run_idle_handlers();

 private:
  std::vector<message_filter*> filters_;
  std::vector<idle_handler*> idle_handlers_;
  bool running_ = false;
};

// Ends the running loops of the thread, the outermost one returning `code`
// (a modal loop running inside it ends first, as the designed WM_QUIT does).
void post_quit_message(int code);

// Runs a nested loop for a modal dialog or box: input goes to `modal` only,
// key presses get the dialog handling (Esc IDCANCEL, Enter IDOK). Returns
// what end_dialog() gave, or IDCANCEL when the loop ended by a quit.
int run_modal_loop(hwnd modal);
// Creates the dialog of `options` and runs it modally (run_modal_loop);
// IDCANCEL when it could not be made.
int run_modal_dialog(const window_options& options);
// Ends the modal loop of `dialog` with `code` (the window stays until
// run_modal_loop returns).
bool end_dialog(hwnd dialog, int code);
// The designed IsDialogMessage: Esc and Enter on a window of `dialog` become
// WM_COMMAND IDCANCEL and IDOK to the dialog. True when it took the message.
bool is_dialog_message(hwnd dialog, const message& m);

// Runs `work` on the GUI thread: at once when called there, else handed to
// the GUI thread's loop (which must be running) while the caller waits. An
// exception `work` throws reaches the caller. For windows asked for by a
// worker thread (the updater's download thread shows its message box).
void run_on_gui_thread(const std::function<void()>& work);

// Hands a message to its window through the running loop's filters; the way
// input, timers and posted messages reach windows. Returns true when a
// filter or the window took it.
bool dispatch_through_loop(const message& m, lresult* result = nullptr);

}  // namespace platform::ui
