// The interceptor: the outermost layer of every chain. A request whose Host
// contains a fragment of the block list (intercept_stg) never leaves the
// machine: it gets the 45-byte reply
//   "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n"
// The reply is delivered from its first byte on, in as many reads as the
// room offered takes; after its last byte a read reports end of file.
// Stores nothing. Proxy I/O thread only.
#pragma once

#include "http/cache.h"

namespace http {

class interceptor : public cache_base {
 public:
  interceptor(boost::asio::io_service& io, boost::shared_ptr<cache_stg> stg);

  void read(char* buf, std::size_t len, io_handler handler) override;
  void write(const char*, std::size_t) override {}
  bool begin_store() override { return false; }
  // The strategy's need_use; logs " interceptor  " when it is true.
  bool use_cache() override;

  // The canned reply.
  static const char kReply[];
  static constexpr std::size_t kReplySize = 45;

 private:
  std::size_t read_pos_;
};

}  // namespace http
