// Signals that end a program in order, through the GUI thread's loop: while
// a watch lives, each of its signals runs the callback on the GUI thread
// (also inside the nested loops of modal dialogs) instead of the signal's
// default action, so the program closes as its own close command does. The
// handler GLib installs only wakes the loop (g_unix_signal_add); nothing
// runs inside the signal handler itself.
// Thread-safety: GUI thread only.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

namespace platform::ui {

class signal_watch {
 public:
  // Watches `numbers` (SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2 or
  // SIGWINCH); `on_signal` gets the number of the signal that came. A
  // signal the process ignores when the watch is made stays ignored (nohup
  // leaves SIGHUP so, a shell SIGINT for a job in the background).
  signal_watch(std::initializer_list<int> numbers, std::function<void(int number)> on_signal);
  // Stops watching. The signals keep GLib's handler: one that comes later
  // wakes no callback and no longer ends the process.
  ~signal_watch();
  signal_watch(const signal_watch&) = delete;
  signal_watch& operator=(const signal_watch&) = delete;

 private:
  std::vector<unsigned> sources_;  // the loop's sources, one per signal
};

}  // namespace platform::ui
