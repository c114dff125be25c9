#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "platform/system_info.h"

namespace platform {
namespace {

[[noreturn]] void fail(int error, const char* step, const std::string& path) {
  throw std::system_error(error, std::generic_category(), std::string(step) + " " + path);
}

// A name no other writer uses at the same moment: the process id tells the
// processes apart, the counter the threads and calls of this one.
std::string temporary_name_for(const std::string& path) {
  static std::atomic<unsigned long> counter{0};
  return path + ".tmp." + std::to_string(process_id()) + "." + std::to_string(counter++);
}

void write_all(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(n < 0 ? errno : EIO, "write", path);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void replace_file(const std::string& path, std::string_view bytes, file_access access) {
  const bool private_file = access == file_access::user_only;
  const std::string temporary = temporary_name_for(path);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, private_file ? 0600 : 0644);
  if (fd < 0) fail(errno, "open", temporary);
  try {
    // The umask may take bits away, never add them; a secret gets exactly
    // 0600 all the same.
    if (private_file && ::fchmod(fd, 0600) != 0) fail(errno, "fchmod", temporary);
    write_all(fd, bytes, temporary);
    if (::fsync(fd) != 0) fail(errno, "fsync", temporary);
  } catch (...) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw;
  }
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    fail(error, "close", temporary);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    fail(error, "rename", temporary);
  }
}

}  // namespace platform
