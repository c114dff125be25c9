/*
 * Wraps another channel: reads and writes pass through to it, and written bytes are first copied
 * to a file.
 */
#include "http/log_bio.h"

#include "platform/paths.h"

namespace http {

log_bio::log_bio(arsync_bio* inner, const std::string& path)
    : inner_(inner), file_(platform::native_path(path), std::ios::out | std::ios::binary | std::ios::trunc) {}

void log_bio::read(char* data, unsigned length, io_handler handler) { inner_->read(data, length, std::move(handler)); }

void log_bio::write(const char* data, unsigned length, io_handler handler) {
  // Copied at the call, so the file also holds blocks whose inner write fails later.
  file_.write(data, length);
  inner_->write(data, length, std::move(handler));
}

void log_bio::set_error(int value, const boost::system::error_category* category) {
  arsync_bio::set_error(value, category);
  // Passed on so that the inner channel learns of the error too.
  inner_->set_error(value, category);
}

}  // namespace http
