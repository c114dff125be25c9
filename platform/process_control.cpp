/*
 * Finds processes by scanning /proc for the user's own processes with a given program file, and
 * controls one through a pidfd. A handle comes from open, which checks user and program, or from
 * of_child, which takes the pid as given. Waiting is a poll on the pidfd, and end_politely builds
 * on it by sending SIGTERM, waiting, then sending SIGKILL. The handle owns its descriptor: a move
 * leaves -1 behind, and release reaps an ended child before closing.
 */
#include "platform/process_control.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <utility>

#include "platform/process.h"

namespace platform {
namespace {

bool owned_by_me(long pid) {
  struct stat info {};
  return ::stat(("/proc/" + std::to_string(pid)).c_str(), &info) == 0 && info.st_uid == ::getuid();
}

std::string program_of(long pid) {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buffer, sizeof buffer);
  // readlink adds no terminator and cuts a long path silently, so a completely filled buffer
  // counts as unknown rather than as a path.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return std::string();
  return std::string(buffer, static_cast<std::size_t>(n));
}

// Through syscall(2): this C library's <sys/pidfd.h> declares its wrappers
// without C linkage.
int pidfd_open_cloexec(long pid) { return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)); }

int pidfd_signal(int fd, int signal_number) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, signal_number, nullptr, 0));
}

bool runs(long pid, const std::string& program_path) {
  return owned_by_me(pid) && program_of(pid) == program_path;
}

}  // namespace

std::vector<long> processes_of_program(const std::string& program_path) {
  std::vector<long> found;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return found;
  const long me = ::getpid();
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // The whole entry name has to be a number: "self" has no digits to read and "12a" stops at the
    // 'a', so both are skipped.
    if (end == entry->d_name || *end != '\0' || pid <= 0 || pid == me) continue;
    if (runs(pid, program_path)) found.push_back(pid);
  }
  ::closedir(proc);
  std::sort(found.begin(), found.end());
  return found;
}

std::optional<process_handle> process_handle::open(long pid, const std::string& program_path) {
  const int fd = pidfd_open_cloexec(pid);  // pidfds are close-on-exec
  if (fd < 0) return std::nullopt;
  // Checked after the pidfd holds the process: the id cannot have moved on
  // to another process between the check and a signal.
  if (!runs(pid, program_path)) {
    ::close(fd);
    return std::nullopt;
  }
  return process_handle(fd, pid);
}

std::string process_end::text() const {
  if (signal != 0) return "killed by signal " + std::to_string(signal) + " (" + signal_name(signal) + ")";
  return "exit code " + std::to_string(exit_code);
}

std::optional<process_handle> process_handle::of_child(long pid) {
  const int fd = pidfd_open_cloexec(pid);
  if (fd < 0) return std::nullopt;
  return process_handle(fd, pid);
}

// The source is left with fd_ at -1, so its destructor neither reaps nor closes what now belongs
// to this handle.
process_handle::process_handle(process_handle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), pid_(other.pid_), how_(std::move(other.how_)), end_(other.end_) {}

process_handle& process_handle::operator=(process_handle&& other) noexcept {
  if (this != &other) {
    // The process held so far is let go first, or its descriptor would leak when fd_ is
    // overwritten.
    release();
    fd_ = std::exchange(other.fd_, -1);
    pid_ = other.pid_;
    how_ = std::move(other.how_);
    end_ = other.end_;
  }
  return *this;
}

process_handle::~process_handle() { release(); }

void process_handle::release() {
  if (fd_ < 0) return;
  // A child that has ended stays no zombie of the caller.
  reap();
  ::close(fd_);
  fd_ = -1;
}

std::optional<process_end> process_handle::reap() {
  // Reaping works once per child, so the kept answer is returned from then on; another waitid
  // would fail with ECHILD.
  if (end_ || fd_ < 0) return end_;
  siginfo_t info{};
  for (;;) {
    // WNOHANG: si_pid stays 0 while the child runs. A process that is no
    // child of the caller fails with ECHILD.
    if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(fd_), &info, WEXITED | WNOHANG) == 0) break;
    if (errno != EINTR) return std::nullopt;
  }
  if (info.si_pid == 0) return std::nullopt;
  process_end end;
  if (info.si_code == CLD_EXITED) {
    end.exit_code = info.si_status;
  } else {
    end.signal = info.si_status;  // CLD_KILLED, CLD_DUMPED
  }
  end_ = end;
  return end_;
}

bool process_handle::ended() const { return wait_for_end(0); }

bool process_handle::wait_for_end(int timeout_ms) const {
  if (fd_ < 0) return true;
  // A fixed deadline keeps interruptions from stretching the wait: with 100 ms asked and a signal
  // after 30, the next poll gets about 70.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // Clamped at 0 because a negative timeout makes poll wait without limit.
    const int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left)));
    if (n > 0) return true;  // a pidfd turns readable when its process ends
    if (n < 0 && errno == EINTR) continue;
    // Reached when time runs out, and also when poll fails for a reason other than an
    // interruption; both read as "not ended".
    return false;
  }
}

bool process_handle::send(int signal_number) const {
  return fd_ >= 0 && pidfd_signal(fd_, signal_number) == 0;
}

bool process_handle::end_politely(int grace_ms) {
  if (ended()) {
    how_ = "gone";
    return true;
  }
  // The result is not needed: if the process ended just before the signal, the wait below sees
  // that.
  send(SIGTERM);
  if (wait_for_end(grace_ms)) {
    how_ = "closed";
    return true;
  }
  send(SIGKILL);
  how_ = "killed";
  // A pidfd turns readable even while the ended child is an unreaped zombie, so this does not
  // depend on a call to reap(). The whole call can take about twice grace_ms.
  return wait_for_end(grace_ms);
}

}  // namespace platform
