// Running programs of the user found by their file, and ended in the polite
// order: asked to close (SIGTERM), and killed (SIGKILL) only when they have
// not ended after a grace period. A process is held by a pidfd, so a signal
// can never reach another process that got the same id later.
//
// Thread-safe: no shared state; one process_handle per owner.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The ids of the processes of the calling user whose program file is
// exactly `program_path` (an absolute path, compared with /proc/<pid>/exe),
// lowest first; the calling process is left out.
std::vector<long> processes_of_program(const std::string& program_path);

// How a process ended: its exit code, or the signal that ended it.
struct process_end {
  int exit_code = -1;  // when it exited
  int signal = 0;      // the signal that ended it; 0 when it exited
  // "exit code 3" or "killed by signal 9 (SIGKILL)".
  std::string text() const;
};

class process_handle {
 public:
  // Holds process `pid` when it still runs `program_path` for this user
  // (checked after the pidfd is open, so the handle is sure to hold that
  // program); nothing otherwise.
  static std::optional<process_handle> open(long pid, const std::string& program_path);
  // Holds `pid`, a child of the caller that has not been reaped (so its id
  // cannot have gone to another process): the way to hold a process of
  // spawn_child. Nothing when no pidfd could be opened.
  static std::optional<process_handle> of_child(long pid);

  process_handle(process_handle&& other) noexcept;
  process_handle& operator=(process_handle&& other) noexcept;
  ~process_handle();
  process_handle(const process_handle&) = delete;
  process_handle& operator=(const process_handle&) = delete;

  long pid() const { return pid_; }
  // The pidfd: readable once the process has ended (for a loop to watch).
  // Stays the handle's.
  int fd() const { return fd_; }
  // True once the process has ended.
  bool ended() const;
  // Waits up to `timeout_ms` for the end; true when it ended.
  bool wait_for_end(int timeout_ms) const;
  // SIGTERM, then SIGKILL when the process still runs after `grace_ms`.
  // True when it has ended by the time this returns (it waits up to a
  // further `grace_ms` after the kill).
  bool end_politely(int grace_ms);
  // How the process ended, once it has: for a child of the caller, the
  // first call reaps it (waitid on the pidfd) and later calls give the same
  // answer. Nothing while it runs, and for a process that is no child of
  // the caller. The handle of a child that ended also reaps it when it goes.
  std::optional<process_end> reap();
  // What end_politely last did: "closed" (ended after the request),
  // "killed", "gone" (had ended already) or "" (not asked yet).
  const std::string& how_it_ended() const { return how_; }

 private:
  process_handle(int fd, long pid) : fd_(fd), pid_(pid) {}
  bool send(int signal_number) const;
  // Reaps a child that has ended and closes the pidfd.
  void release();

  int fd_ = -1;
  long pid_ = 0;
  std::string how_;
  std::optional<process_end> end_;  // kept by reap()
};

}  // namespace platform
