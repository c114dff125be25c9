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

#include <chrono>
#include <string>

#include "http/caches_ctrl.h"
#include "http/file_cache_space.h"

namespace http {

class power_caches_ctrl : public caches_ctrl {
 public:
  // How old a file that an unfinished fill left must be before the start
  // removes it (file_cache.h, clean_stale_cache_files).
  static constexpr std::chrono::seconds kStaleFillAge{5 * 60};

  // `cache_dir`: the folder of the file cache, used as given (the seer task
  // passes the assistant's HTTP cache folder + "/seer/", the browser its own
  // HTTP cache folder). Starting the cache removes the stale files of
  // unfinished and failed fills there ("removed stale cache files: " and
  // their number on the caches' log when there were any), then trims the
  // folder to its bounds, read from the settings here
  // (file_cache_space.h); a folder that does not exist yet is no error.
  explicit power_caches_ctrl(std::wstring cache_dir);

  // Builds the chain; throws only std::bad_alloc.
  bio_pair make_caches(boost::asio::io_service& io, boost::shared_ptr<arsync_bio> client,
                       boost::shared_ptr<arsync_bio> upstream, boost::shared_ptr<request> requ,
                       boost::shared_ptr<response> resp) override;

  const std::wstring& cache_dir() const { return cache_dir_; }
  const file_cache_space& space() const { return *space_; }

 private:
  const std::wstring cache_dir_;
  boost::shared_ptr<file_cache_space> space_;  // shared with every file cache of the chains
};

}  // namespace http
