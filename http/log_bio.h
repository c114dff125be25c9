// A tracing channel: passes reads and writes to an inner channel and copies
// every written byte, in order, to a file (truncated when the channel is
// made). Read bytes are not copied. Offered for tracing an exchange; nothing
// builds one on its own.
//
// The inner channel is borrowed and must outlive this one. I/O thread only.
#pragma once

#include <fstream>
#include <string>

#include "http/arsync_bio.h"

namespace http {

class log_bio : public arsync_bio {
 public:
  // Opens `path` (UTF-8) for output in byte mode; a file that cannot be
  // opened leaves the copies out and the channel working.
  log_bio(arsync_bio* inner, const std::string& path);
  log_bio(const log_bio&) = delete;
  log_bio& operator=(const log_bio&) = delete;

  void read(char* data, unsigned length, io_handler handler) override;
  // Copies the block to the file (no flush), then writes it through the
  // inner channel.
  void write(const char* data, unsigned length, io_handler handler) override;
  void set_error(int value, const boost::system::error_category* category) override;
  bool answers_locally() const override { return inner_->answers_locally(); }
  void batch_writes() override { inner_->batch_writes(); }

  // Writes out what the file stream holds.
  void flush() { file_.flush(); }

 private:
  arsync_bio* inner_;
  std::ofstream file_;
};

}  // namespace http
