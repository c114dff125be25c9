// The cache controller the proxy uses: wraps each connection's two channels
// in three cache layers, asked about a request in this order: interceptor,
// memory cache, file cache, and only then the origin server. Every byte of
// the response still goes to the client, the memory and file layers keeping
// their copies on the way.
//
//   local head  = local(interceptor) -> local(memory) -> local(file) -> client
//   remote head = remote(interceptor) -> remote(memory) -> remote(file) -> upstream
//
// Held by boost::shared_ptr by the server and shared by its connections;
// make_caches runs on the proxy's I/O thread.
#pragma once

#include <string>

#include "http/caches_ctrl.h"

namespace http {

class power_caches_ctrl : public caches_ctrl {
 public:
  // `cache_dir`: the folder of the file cache, used as given (the seer task
  // passes the assistant's HTTP cache folder + "/seer/", the browser its own
  // HTTP cache folder).
  explicit power_caches_ctrl(std::wstring cache_dir) : cache_dir_(std::move(cache_dir)) {}

  // Builds the chain; throws only std::bad_alloc.
  bio_pair make_caches(boost::asio::io_service& io, boost::shared_ptr<arsync_bio> client,
                       boost::shared_ptr<arsync_bio> upstream, boost::shared_ptr<request> requ,
                       boost::shared_ptr<response> resp) override;

  const std::wstring& cache_dir() const { return cache_dir_; }

 private:
  const std::wstring cache_dir_;
};

}  // namespace http
