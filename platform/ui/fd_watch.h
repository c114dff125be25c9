// A descriptor watched by the GUI thread's loop: the callback runs on the
// GUI thread whenever the descriptor is readable, hung up or in error (a
// pipe with data or at its end, a pidfd of a process that has ended), also
// inside the nested loops of modal dialogs, until the watch is stopped.
// The watch never closes the descriptor. The callback may stop or destroy
// its own watch.
// Thread-safety: GUI thread only.
#pragma once

#include <functional>

namespace platform::ui {

class fd_watch {
 public:
  fd_watch() = default;
  // Watches `fd` (kept open by the caller for the watch's life).
  fd_watch(int fd, std::function<void()> on_ready);
  ~fd_watch();
  fd_watch(fd_watch&& other) noexcept;
  fd_watch& operator=(fd_watch&& other) noexcept;
  fd_watch(const fd_watch&) = delete;
  fd_watch& operator=(const fd_watch&) = delete;

  bool active() const { return source_ != nullptr; }
  // Ends the watch; the callback does not run again.
  void stop();

 private:
  void* source_ = nullptr;  // the loop's GSource
};

}  // namespace platform::ui
