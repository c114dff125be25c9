// A named lock shared between the processes of one user: what the design
// calls a named mutex. It is an flock(2) on a file in the runtime folder, so
// the kernel releases it when the holding process dies. The descriptor is
// close-on-exec: started programs never inherit it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Not thread-safe; one object per owner. Not copyable.
class named_lock {
 public:
  // Opens (creating, mode 0600) the lock file for `name` in the runtime
  // folder. Characters outside [A-Za-z0-9._-] in the name become '_'.
  // Throws std::system_error when the file cannot be opened, and
  // runtime_folder_error when the runtime folder is unusable.
  explicit named_lock(std::wstring_view name);
  ~named_lock();
  named_lock(const named_lock&) = delete;
  named_lock& operator=(const named_lock&) = delete;

  // Takes the lock without waiting; false when another holder has it.
  bool try_lock();
  // Takes the lock, waiting as long as another holder has it. Throws
  // std::system_error when the system refuses the lock.
  void lock();
  // Releases the lock when this object holds it.
  void unlock();
  bool owns_lock() const { return owned_; }

  // True when some holder (another process, or another named_lock object in
  // this one) holds the lock of `name` right now.
  static bool held_elsewhere(std::wstring_view name);

  // The lock file of `name`.
  static std::string file_for(std::wstring_view name);

 private:
  int fd_ = -1;
  bool owned_ = false;
};

}  // namespace platform
