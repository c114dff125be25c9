#include "platform/named_mapping.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/paths.h"
#include "platform/text.h"

namespace platform {
namespace {

bool flock_no_wait(int fd, int how) {
  while (::flock(fd, how | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// An open descriptor of the live mapping at `path`, holding a shared lock;
// -1 when there is none (missing, or stale: nobody holds it).
int open_live(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  // An exclusive lock is refused only while a holder lives.
  if (flock_no_wait(fd, LOCK_EX)) {
    ::close(fd);
    return -1;
  }
  if (!flock_no_wait(fd, LOCK_SH)) {
    // The holder is writing or leaving; try again as a new opener would.
    ::close(fd);
    return -1;
  }
  return fd;
}

void write_all(int fd, const std::string& bytes, const std::string& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), "write " + path);
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string named_mapping::file_for(std::wstring_view name) { return runtime_file_for(name, ".map"); }

named_mapping::named_mapping(std::wstring_view name, const std::string& bytes) : path_(file_for(name)) {
  fd_ = open_live(path_);
  if (fd_ >= 0) {
    existed_ = true;
    return;
  }
  const std::string temporary = path_ + ".new." + std::to_string(::getpid());
  fd_ = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + temporary);
  try {
    write_all(fd_, bytes, temporary);
    if (!flock_no_wait(fd_, LOCK_SH)) throw std::system_error(errno, std::generic_category(), "flock " + temporary);
    if (::rename(temporary.c_str(), path_.c_str()) != 0)
      throw std::system_error(errno, std::generic_category(), "rename " + temporary);
  } catch (...) {
    ::close(fd_);
    ::unlink(temporary.c_str());
    throw;
  }
}

named_mapping::~named_mapping() {
  if (fd_ < 0) return;
  // The last holder takes the file away: the exclusive lock is only granted
  // when no other holder is left. The file must still be ours (not replaced
  // by a later creator) for the removal.
  if (flock_no_wait(fd_, LOCK_EX)) {
    struct stat mine {}, named {};
    if (::fstat(fd_, &mine) == 0 && ::stat(path_.c_str(), &named) == 0 && mine.st_ino == named.st_ino &&
        mine.st_dev == named.st_dev)
      ::unlink(path_.c_str());
  }
  ::close(fd_);
}

std::optional<std::string> named_mapping::read_existing(std::wstring_view name, std::size_t max_bytes) {
  std::string path;
  try {
    path = file_for(name);
  } catch (...) {
    return std::nullopt;
  }
  const int fd = open_live(path);
  if (fd < 0) return std::nullopt;
  std::string bytes(max_bytes, '\0');
  std::size_t got = 0;
  while (got < max_bytes) {
    const ssize_t n = ::read(fd, &bytes[got], max_bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(got);
  return bytes;
}

}  // namespace platform
