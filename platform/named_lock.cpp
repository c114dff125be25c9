/*
 * Ties a name to an flock on a file that stays open for the object's whole life, with owned_
 * recording whether this object holds it. Locking does not nest: however often it is taken, one
 * unlock() releases it. The file is left in place afterwards, since removing it could let two
 * holders lock different files under one name.
 */
#include "platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/paths.h"
#include "platform/text.h"

namespace platform {
namespace {

int open_lock_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + path);
  return fd;
}

}  // namespace

std::string named_lock::file_for(std::wstring_view name) { return runtime_file_for(name, ".lock"); }

named_lock::named_lock(std::wstring_view name) : fd_(open_lock_file(file_for(name))) {}

named_lock::~named_lock() {
  unlock();
  if (fd_ >= 0) ::close(fd_);
}

bool named_lock::try_lock() {
  if (owned_) return true;
  // A signal can interrupt the call, so EINTR tries again; a lock held elsewhere and every other
  // error give false.
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  owned_ = true;
  return true;
}

void named_lock::lock() {
  if (owned_) return;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "flock");
  }
  owned_ = true;
}

void named_lock::unlock() {
  if (!owned_) return;
  ::flock(fd_, LOCK_UN);
  owned_ = false;
}

bool named_lock::held_elsewhere(std::wstring_view name) {
  // flock locks belong to the open file description, so a fresh descriptor
  // competes even with holders in this very process.
  named_lock probe(name);
  if (!probe.try_lock()) return true;
  probe.unlock();
  return false;
}

}  // namespace platform
