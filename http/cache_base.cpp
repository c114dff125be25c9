/*
 * Completes cache operations without calling the handler inside them: complete_write reports its
 * whole length as success through post.
 */
#include <boost/asio/post.hpp>

#include "http/cache.h"

namespace http {

cache_base::cache_base(boost::asio::io_service& io, boost::shared_ptr<cache_stg> stg)
    : stg(std::move(stg)), io(io), error(0, boost::system::system_category()) {}

void cache_base::complete_write(const char*, std::size_t len, io_handler handler) {
  post(std::move(handler), boost::system::error_code(0, boost::system::system_category()), len);
}

void cache_base::set_error(int value, const boost::system::error_category* category) {
  error = boost::system::error_code(value, *category);
}

void cache_base::post(io_handler handler, const boost::system::error_code& error, std::size_t bytes) {
  const unsigned count = static_cast<unsigned>(bytes);
  // The lambda holds copies of the handler, the argument error (not the member of that name) and
  // the count.
  boost::asio::post(io, [handler, error, count] { handler(io_over_evt(error, count)); });
}

}  // namespace http
