/*
 * Answers a blocked request from a constant buffer: use_cache lets the strategy decide, and
 * successive reads then hand out the reply from read_pos_ on.
 */
#include "http/interceptor.h"

#include <algorithm>
#include <boost/asio/error.hpp>
#include <cstring>

#include "platform/context/xlogger.h"

namespace http {

const char interceptor::kReply[] = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
// sizeof counts the closing NUL, hence the minus one; read takes its bounds from kReplySize, so
// the two must agree.
static_assert(sizeof interceptor::kReply - 1 == interceptor::kReplySize, "the canned reply is 45 bytes");

interceptor::interceptor(boost::asio::io_service& io, boost::shared_ptr<cache_stg> stg)
    : cache_base(io, std::move(stg)), read_pos_(0) {}

bool interceptor::use_cache() {
  if (!stg->need_use()) return false;
  XLOG_INFO(log_ins(log_def::fps_log)) << " interceptor  ";
  return true;
}

void interceptor::read(char* buf, std::size_t len, io_handler handler) {
  // With len 20 the reads give 20, 20 and 5 bytes; the fourth finds n at 0 and reports end of
  // file.
  const std::size_t n = std::min(len, kReplySize - read_pos_);
  if (n == 0) {
    post(std::move(handler), boost::asio::error::eof, 0);
    return;
  }
  std::memcpy(buf, kReply + read_pos_, n);
  read_pos_ += n;
  post(std::move(handler), boost::system::error_code(0, boost::system::system_category()), n);
}

}  // namespace http
