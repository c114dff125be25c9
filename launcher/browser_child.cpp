#include "launcher/browser_child.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "launcher/launcher_defs.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"

namespace kestin {

namespace {
int open_process_handle(long pid) {
  const long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0);
  if (fd < 0) return -1;
  return static_cast<int>(fd);
}
}  // namespace

std::string browser_program_path(const std::string& folder) {
  return folder + "/" + platform::wide_to_utf8(platform::program_file_name(browser_program));
}

browser_child::~browser_child() { release(); }

browser_child::browser_child(browser_child&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), pidfd_(std::exchange(other.pidfd_, -1)) {}

browser_child& browser_child::operator=(browser_child&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, 0);
    pidfd_ = std::exchange(other.pidfd_, -1);
  }
  return *this;
}

void browser_child::release() {
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
}

bool browser_child::start(const std::string& folder, const std::wstring& account_text) {
  release();
  pid_ = 0;
  const platform::spawn_result started =
      platform::spawn_detached(browser_program_path(folder), {platform::wide_to_utf8(account_text)});
  if (!started.started) {
    errno = started.start_error;
    return false;
  }
  pid_ = started.pid;
  pidfd_ = open_process_handle(pid_);
  return true;
}

bool browser_child::terminate() {
  if (pid_ <= 0) return false;
  if (pidfd_ >= 0) return ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0) == 0;
  return ::kill(static_cast<pid_t>(pid_), SIGKILL) == 0;
}

}  // namespace kestin
