#include "platform/context/log_destinations.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/debug_output.h"
#include "platform/paths.h"

namespace logkit {
namespace {

constexpr size_t kPendingLimit = 64 * 1024;

}  // namespace

destination::~destination() = default;

void console_destination::write(std::string_view utf8_line) {
  std::fwrite(utf8_line.data(), 1, utf8_line.size(), stdout);
}

void debugger_destination::write(std::string_view utf8_line) { platform::debug_output(utf8_line); }

file_destination::file_destination(const std::wstring& path, file_settings settings)
    : path_(platform::native_path(path)), settings_(settings) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  if (settings_.append) flags |= O_APPEND;
  if (settings_.initial_overwrite) flags |= O_TRUNC;
  fd_ = ::open(path_.c_str(), flags, 0644);
  if (fd_ < 0) {
    std::fprintf(stderr, "log: cannot open log file %s: %s\n", path_.c_str(), std::strerror(errno));
  }
}

file_destination::~file_destination() {
  if (fd_ < 0) return;
  write_through(pending_);
  ::close(fd_);
}

void file_destination::write(std::string_view utf8_line) {
  if (fd_ < 0) return;
  if (settings_.flush_each_line) {
    write_through(utf8_line);
    return;
  }
  pending_.append(utf8_line);
  if (pending_.size() >= kPendingLimit) {
    write_through(pending_);
    pending_.clear();
  }
}

void file_destination::write_through(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a full disk loses the line, never the process
    done += static_cast<size_t>(n);
  }
}

}  // namespace logkit
