// A byte channel for the parser machines' tests: it reads a scripted input
// and keeps what is written to it, completing every read and write through
// the I/O service, as a socket does.
//
// Reads stop at the cut points the test chooses (none: as much as asked;
// every position: one byte per read), so a test feeds the same bytes whole,
// byte by byte or split anywhere. When the input is used up, a read reports
// the end of stream with no byte (or the chosen error).
#pragma once

#include <boost/asio/io_service.hpp>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "http/arsync_bio.h"
#include "http/walle_base.h"

namespace http_test {

class script_bio : public http::arsync_bio {
 public:
  script_bio(boost::asio::io_service& io, std::string input, std::set<std::size_t> cuts = {});

  void read(char* data, unsigned length, http::io_handler handler) override;
  void write(const char* data, unsigned length, http::io_handler handler) override;

  // The reader and writer functions a machine takes.
  http::io_function reader();
  http::io_function writer();

  // Report the end of stream together with the last input bytes, not in a
  // read of its own.
  void eof_with_last_bytes() { eof_with_last_ = true; }
  // The read after the input ends with `error` instead of the end of stream.
  void end_with(const boost::system::error_code& error) { end_error_ = error; }
  // The write numbered `index` (from 0) fails with `error`.
  void fail_write(std::size_t index, const boost::system::error_code& error) {
    fail_write_ = index;
    write_error_ = error;
  }
  // Inserts one read of 0 bytes and no error before the read numbered `index`.
  void empty_read_before(std::size_t index) { empty_read_ = index; }

  const std::string& written() const { return written_; }
  const std::vector<std::size_t>& blocks() const { return blocks_; }
  std::size_t reads() const { return reads_; }
  std::size_t consumed() const { return offset_; }

 private:
  boost::asio::io_service& io_;
  std::string input_;
  std::set<std::size_t> cuts_;
  std::size_t offset_ = 0;
  std::size_t reads_ = 0;
  bool eof_with_last_ = false;
  boost::system::error_code end_error_;
  std::size_t fail_write_ = static_cast<std::size_t>(-1);
  boost::system::error_code write_error_;
  std::size_t empty_read_ = static_cast<std::size_t>(-1);
  std::string written_;
  std::vector<std::size_t> blocks_;
};

// Cut points: every position of a text of `size` bytes; every `step` bytes.
std::set<std::size_t> every_byte(std::size_t size);
std::set<std::size_t> every(std::size_t step, std::size_t size);

}  // namespace http_test
