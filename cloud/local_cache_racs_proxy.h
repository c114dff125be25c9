// The caching accessor: serves a GET from a file of the cache folder while
// the stored reply is fresh, otherwise fetches it through the inner accessor
// and stores a successful reply. POSTs pass through unchanged.
//
// A cache file is named by the lower-case hexadecimal MD5 of the whole
// request URL followed by ".dat", lies directly in the cache folder, holds
// the reply body as received (mode 0600) and is judged by its last write
// time: fresh while 0 <= now - write time < expiry, so a file dated ahead of
// the clock is stale. A rule with an expiry of 0 or less never answers from
// the cache. URLs that carry a password are never cached.
// Used by one thread at a time, like the accessor it wraps.
#pragma once

#include <string>

#include "cloud/nimbra_api.h"
#include "cloud/remote_accessor.h"

namespace orvia {

class NIMBRA_API local_cache_racs_proxy : public remote_accessor {
 public:
  // Shares `inner` (the thread's network accessor); `cache_path` ends in a
  // separator; `expiry_s` is taken from the level's rule now.
  local_cache_racs_proxy(remote_accessor::sptr inner, std::wstring cache_path, int expiry_s);

  // Cached GET. On a fetch that is not ok, nothing is written to `out` and
  // the cache file stays as it was.
  acs_result get(const char* url, std::ostream& out, xlogger_holder* log, int timeout_s) override;
  acs_result post(const char* url, const char* postname, const char* filename, std::ostream& out,
                  xlogger_holder* log = nullptr, int timeout_s = 10) override;
  acs_result post(const char* url, const char* postname, std::istream& in, std::ostream& out,
                  xlogger_holder* log = nullptr, int timeout_s = 10) override;

  // The cache file of `url` inside `cache_path`.
  static std::string cache_file_for(const std::wstring& cache_path, const std::string& url);

 private:
  remote_accessor::sptr _inner;
  std::wstring _cache_path;
  int _expiry;
};

}  // namespace orvia
