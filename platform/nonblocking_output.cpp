#include "platform/nonblocking_output.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace platform {

nonblocking_output::nonblocking_output(int fd) : fd_(fd) {}

nonblocking_output::~nonblocking_output() {
  if (reopened_fd_ >= 0) ::close(reopened_fd_);
}

void nonblocking_output::choose_way() {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    way_ = way::polled;
  } else if (S_ISSOCK(info.st_mode)) {
    way_ = way::socket;
  } else if (S_ISREG(info.st_mode)) {
    way_ = way::file;
  } else if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
    // A second open file description of the same pipe or terminal, whose
    // O_NONBLOCK is its own. Opening a pipe without a reader this way fails
    // (ENXIO): poll then sees the reader gone and write fails with EPIPE.
    const std::string path = "/proc/self/fd/" + std::to_string(fd_);
    reopened_fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    way_ = reopened_fd_ >= 0 ? way::reopened : way::polled;
  } else {
    way_ = way::polled;
  }
}

std::size_t nonblocking_output::write_now(std::string_view bytes) {
  if (way_ == way::unknown) choose_way();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const char* from = bytes.data() + done;
    const std::size_t left = bytes.size() - done;
    ssize_t n = -1;
    switch (way_) {
      case way::socket:
        n = ::send(fd_, from, left, MSG_DONTWAIT | MSG_NOSIGNAL);
        break;
      case way::reopened:
        n = ::write(reopened_fd_, from, left);
        break;
      case way::file:
        n = ::write(fd_, from, left);
        break;
      default:
        return done + write_polled(bytes.substr(done));
    }
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EAGAIN: full; EPIPE: the reader has gone; anything else: broken
    }
  }
  return done;
}

std::size_t nonblocking_output::write_polled(std::string_view bytes) {
  // poll says "writable" when at least PIPE_BUF bytes fit, so a write of at
  // most that much does not wait.
  std::size_t done = 0;
  while (done < bytes.size()) {
    pollfd p{fd_, POLLOUT, 0};
    const int ready = ::poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(p.revents & POLLOUT) || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) break;
    const std::size_t piece = std::min<std::size_t>(bytes.size() - done, PIPE_BUF);
    const ssize_t n = ::write(fd_, bytes.data() + done, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace platform
