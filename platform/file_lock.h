// A lock over a file of its own, shared between processes and between the
// holders of one process: flock(2) on a descriptor this object opens, so two
// objects on the same file compete even inside one process (an fcntl lock
// would not: it belongs to the process), and the kernel releases the lock
// when the holder dies. Shared holders may be many, an exclusive one is
// alone. The descriptor is close-on-exec.
//
// One object per holder; not thread-safe, not copyable.
#pragma once

#include <memory>
#include <string>

namespace platform {

class file_lock {
 public:
  // Opens the lock file at `path` (a native path); with `create` it is
  // created (mode 0644 less the umask) when missing. Throws std::system_error
  // (the errno of open) when the file cannot be opened.
  file_lock(const std::string& path, bool create);
  // The lock over an existing file; null when there is no file at `path`
  // (one call, no separate look first). Throws std::system_error for any
  // other failure to open it.
  static std::unique_ptr<file_lock> open_existing(const std::string& path);
  // Closing the descriptor releases what this object holds.
  ~file_lock();
  file_lock(const file_lock&) = delete;
  file_lock& operator=(const file_lock&) = delete;

  // Takes the exclusive lock without waiting; false when any other holder
  // has the file locked.
  bool try_lock();
  // Takes a shared lock without waiting; false when another holder has the
  // exclusive lock.
  bool try_lock_shared();
  // Releases what this object holds; nothing when it holds nothing.
  void unlock();
  bool owns_lock() const { return held_; }

 private:
  explicit file_lock(int fd) : fd_(fd) {}
  bool try_flock(int operation);

  int fd_ = -1;
  bool held_ = false;
};

}  // namespace platform
