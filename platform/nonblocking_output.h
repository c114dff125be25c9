// Writing to a descriptor the process shares with others (its standard
// error) without ever waiting for the reader: what the reader does not take
// at once is left to the caller, who drops it. A pipe nobody reads, a
// terminal held with Ctrl+S or a reader that has gone never stop the
// writer. The descriptor's own flags are not touched (a terminal or a pipe
// shared with other processes stays as they expect it).
//
// Ways, by what the descriptor is: a socket is written with send(2) and
// MSG_DONTWAIT; a pipe, FIFO or terminal through a second opening of it
// (/proc/self/fd/N) that is non-blocking; a regular file directly (writing
// a file does not wait on a reader); anything else only as far as poll(2)
// says it takes PIPE_BUF bytes at once.
//
// SIGPIPE: a socket is written without it; for the other ways the caller
// ignores SIGPIPE (a reader that has gone then reads as "not taken").
//
// Not thread-safe: one owner.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

class nonblocking_output {
 public:
  // Writes to `fd` (borrowed; kept open by the caller for the object's life).
  explicit nonblocking_output(int fd);
  ~nonblocking_output();
  nonblocking_output(const nonblocking_output&) = delete;
  nonblocking_output& operator=(const nonblocking_output&) = delete;

  // Writes as much of `bytes` as the reader takes now; the number of bytes
  // taken (from the start of `bytes`). 0 when nothing was taken, the reader
  // has gone or the descriptor fails.
  std::size_t write_now(std::string_view bytes);

 private:
  enum class way { unknown, socket, reopened, file, polled };
  void choose_way();
  std::size_t write_polled(std::string_view bytes);

  int fd_;
  int reopened_fd_ = -1;  // the non-blocking second opening, when that is the way
  way way_ = way::unknown;
};

}  // namespace platform
