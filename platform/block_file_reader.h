// Reads a file in the blocks its caller asks for, taking it from the disk in
// 32 KiB gulps: a file of up to 32 KiB comes in with one read and its end
// with a second. A plain descriptor, so opening one costs no stream set-up
// (the proxy's file cache opens one per hit).
//
// One object per reader; not thread-safe, not copyable.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

class block_file_reader {
 public:
  // Null when the file cannot be opened (errno tells why).
  static std::unique_ptr<block_file_reader> open(const std::string& path);
  ~block_file_reader();
  block_file_reader(const block_file_reader&) = delete;
  block_file_reader& operator=(const block_file_reader&) = delete;

  struct block {
    std::size_t bytes;  // copied into the caller's buffer
    bool at_end;        // the file ended before the buffer was full
    bool failed;        // a read error; `bytes` were good before it
  };
  // Fills `buf` with up to `len` bytes of the file.
  block read(char* buf, std::size_t len);

 private:
  explicit block_file_reader(int fd);
  bool refill(bool& failed);

  static constexpr std::size_t kGulp = 32768;

  int fd_;
  std::unique_ptr<char[]> gulp_;
  std::size_t held_ = 0;  // bytes of gulp_ not handed out yet
  std::size_t next_ = 0;  // where they start
};

}  // namespace platform
