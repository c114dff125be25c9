/*
 * Holds one flock per object, on a descriptor opened by the constructor or by open_existing. Both
 * lock modes go through try_flock, which sets held_ on success, and unlock clears it.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace platform {

file_lock::file_lock(const std::string& path, bool create) {
  const int flags = O_RDONLY | O_CLOEXEC | (create ? O_CREAT : 0);
  fd_ = ::open(path.c_str(), flags, 0644);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + path);
}

std::unique_ptr<file_lock> file_lock::open_existing(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return nullptr;
    throw std::system_error(errno, std::generic_category(), "open " + path);
  }
  return std::unique_ptr<file_lock>(new file_lock(fd));
}

// The descriptor is this object's alone (never duplicated, closed on exec),
// so closing it drops the flock with it.
file_lock::~file_lock() { ::close(fd_); }

bool file_lock::try_flock(int operation) {
  // An earlier lock is given up first, so a failed switch from shared to exclusive leaves the
  // object holding nothing.
  if (held_) unlock();
  while (::flock(fd_, operation | LOCK_NB) != 0) {
    // An interrupted call is tried again; any other error, a lock held elsewhere included, gives
    // false.
    if (errno != EINTR) return false;
  }
  held_ = true;
  return true;
}

bool file_lock::try_lock() { return try_flock(LOCK_EX); }

bool file_lock::try_lock_shared() { return try_flock(LOCK_SH); }

void file_lock::unlock() {
  if (!held_) return;
  ::flock(fd_, LOCK_UN);
  held_ = false;
}

}  // namespace platform
