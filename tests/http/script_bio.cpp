/*
 * Plays a scripted peer: the result of a read or write is worked out at once, and only its
 * completion is posted to the I/O service, so a handler never runs inside the call that was given
 * it. Reads move one offset through the input, while writes collect their bytes and note each
 * length, and the count of those lengths numbers the next write.
 */
#include "tests/http/script_bio.h"

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <cstring>

namespace http_test {

script_bio::script_bio(boost::asio::io_service& io, std::string input, std::set<std::size_t> cuts)
    : io_(io), input_(std::move(input)), cuts_(std::move(cuts)) {}

void script_bio::read(char* data, unsigned length, http::io_handler handler) {
  const std::size_t index = reads_++;
  // The inserted read is taken back from the count and disarmed, so the real read that follows
  // gets the same index.
  if (index == empty_read_) {
    boost::asio::post(io_, [handler] { handler(http::io_over_evt(boost::system::error_code(), 0)); });
    --reads_;
    empty_read_ = static_cast<std::size_t>(-1);
    return;
  }
  std::size_t n = std::min<std::size_t>(length, input_.size() - offset_);
  // Looks strictly beyond the offset: standing on a cut must not yield a read of 0 bytes.
  const auto cut = cuts_.upper_bound(offset_);
  if (cut != cuts_.end()) n = std::min(n, *cut - offset_);
  std::memcpy(data, input_.data() + offset_, n);
  offset_ += n;
  boost::system::error_code error;
  if (offset_ == input_.size() && (n == 0 || eof_with_last_)) {
    error = end_error_ ? end_error_ : boost::system::error_code(boost::asio::error::eof);
  }
  boost::asio::post(io_, [handler, error, n] { handler(http::io_over_evt(error, static_cast<unsigned>(n))); });
}

void script_bio::write(const char* data, unsigned length, http::io_handler handler) {
  const std::size_t index = blocks_.size();
  if (index == fail_write_) {
    const auto error = write_error_;
    // A failed write still takes a number, so later indexes do not shift.
    blocks_.push_back(0);
    boost::asio::post(io_, [handler, error] { handler(http::io_over_evt(error, 0)); });
    return;
  }
  written_.append(data, length);
  blocks_.push_back(length);
  boost::asio::post(io_, [handler, length] { handler(http::io_over_evt(boost::system::error_code(), length)); });
}

http::io_function script_bio::reader() {
  return [this](char* data, unsigned length, http::io_handler handler) { read(data, length, std::move(handler)); };
}

http::io_function script_bio::writer() {
  return [this](char* data, unsigned length, http::io_handler handler) { write(data, length, std::move(handler)); };
}

std::set<std::size_t> every_byte(std::size_t size) { return every(1, size); }

std::set<std::size_t> every(std::size_t step, std::size_t size) {
  std::set<std::size_t> cuts;
  for (std::size_t at = step; at < size; at += step) cuts.insert(at);
  return cuts;
}

}  // namespace http_test
