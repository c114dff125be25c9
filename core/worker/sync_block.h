// A block of memory shared by the host program and its worker program, with
// an inter-process mutex and condition variable beside the data. The host
// side (sync_master) makes the block, the worker side (sync_slaver) opens it.
// The block is a file in the runtime folder ("<name>.shm", mode 0600),
// mapped by both processes:
//
//   offset 0: platform::process_shared_mutex (robust: a process that dies
//             holding it does not leave it locked)
//   then:     platform::process_shared_condition
//   then:     T
//
// T must be a standard-layout type of plain values (no pointers): both
// processes read it. Layout in doc/worker_block.md.
//
// Thread-safe: what the block holds is guarded by its mutex; the objects
// themselves are not copyable and belong to one owner.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <system_error>
#include <type_traits>

#include "platform/paths.h"
#include "platform/process_shared_sync.h"
#include "platform/text.h"

namespace orvia {

namespace sync_block_detail {

template <typename T>
struct layout {
  platform::process_shared_mutex mutex;
  platform::process_shared_condition condition;
  T data{};
};

inline std::string file_for(const std::wstring& name) {
  return platform::runtime_folder() + "/" + platform::wide_to_utf8(name) + ".shm";
}

// Maps the block file; `create` makes it afresh (0600) and sizes it.
template <typename T>
layout<T>* map_block(const std::string& path, bool create) {
  const int fd = create ? ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)
                        : ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + path);
  if (create && ::ftruncate(fd, sizeof(layout<T>)) != 0) {
    const int saved = errno;
    ::close(fd);
    throw std::system_error(saved, std::generic_category(), "ftruncate " + path);
  }
  void* at = ::mmap(nullptr, sizeof(layout<T>), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  const int saved = errno;
  ::close(fd);
  if (at == MAP_FAILED) throw std::system_error(saved, std::generic_category(), "mmap " + path);
  return static_cast<layout<T>*>(at);
}

}  // namespace sync_block_detail

// The host's side: makes the block named `name` with a value-initialised T.
// Throws std::system_error when the file cannot be made or mapped.
template <typename T>
class sync_master {
  static_assert(std::is_standard_layout<T>::value && std::is_trivially_copyable<T>::value,
                "the shared data must be plain values");

 public:
  explicit sync_master(const std::wstring& name)
      : path_(sync_block_detail::file_for(name)), block_(sync_block_detail::map_block<T>(path_, true)) {
    new (block_) sync_block_detail::layout<T>();
  }
  // Unmaps and removes the block; a worker that has it open keeps its view.
  ~sync_master() {
    block_->~layout();
    ::munmap(block_, sizeof *block_);
    ::unlink(path_.c_str());
  }
  sync_master(const sync_master&) = delete;
  sync_master& operator=(const sync_master&) = delete;

  platform::process_shared_mutex* mutex() { return &block_->mutex; }
  platform::process_shared_condition* condition() { return &block_->condition; }
  T* data() { return &block_->data; }

 private:
  std::string path_;
  sync_block_detail::layout<T>* block_;
};

// The worker's side: opens the block the host made. Throws std::system_error
// when there is none.
template <typename T>
class sync_slaver {
 public:
  explicit sync_slaver(const std::wstring& name)
      : block_(sync_block_detail::map_block<T>(sync_block_detail::file_for(name), false)) {}
  ~sync_slaver() { ::munmap(block_, sizeof *block_); }
  sync_slaver(const sync_slaver&) = delete;
  sync_slaver& operator=(const sync_slaver&) = delete;

  platform::process_shared_mutex* mutex() { return &block_->mutex; }
  platform::process_shared_condition* condition() { return &block_->condition; }
  T* data() { return &block_->data; }

 private:
  sync_block_detail::layout<T>* block_;
};

}  // namespace orvia
