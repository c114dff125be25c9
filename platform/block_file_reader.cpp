/*
 * Serves reads of any size from one heap buffer: read() uses up what is held and calls refill()
 * only when nothing is left.
 */
#include "platform/block_file_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

std::unique_ptr<block_file_reader> block_file_reader::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::unique_ptr<block_file_reader>(new block_file_reader(fd));
}

block_file_reader::block_file_reader(int fd) : fd_(fd), gulp_(new char[kGulp]) {}

block_file_reader::~block_file_reader() { ::close(fd_); }

bool block_file_reader::refill(bool& failed) {
  ssize_t got;
  do {
    got = ::read(fd_, gulp_.get(), kGulp);
  } while (got < 0 && errno == EINTR);
  // Zero means the end of the file, a negative count an error. Both leave held_ at 0, so a later
  // read() asks the system again.
  if (got <= 0) {
    failed = got < 0;
    return false;
  }
  held_ = static_cast<std::size_t>(got);
  next_ = 0;
  return true;
}

block_file_reader::block block_file_reader::read(char* buf, std::size_t len) {
  block result{0, false, false};
  while (result.bytes < len) {
    if (held_ == 0 && !refill(result.failed)) {
      // Set after an error as well, so check `failed` too. A file that ends exactly at `len`
      // reports its end only on the next call.
      result.at_end = true;
      break;
    }
    const std::size_t take = std::min(held_, len - result.bytes);
    std::memcpy(buf + result.bytes, gulp_.get() + next_, take);
    result.bytes += take;
    next_ += take;
    held_ -= take;
  }
  return result;
}

}  // namespace platform
