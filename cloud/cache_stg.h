// Update levels of the reply cache and the rule of one level.
#pragma once

#include <atomic>
#include <string>

namespace orvia {

namespace service_def {
// How long a stored reply stays fresh; the cache administrator maps each
// level to a lifetime (online, offline, caching disabled). Only these four
// values exist; any other is refused.
enum update_level_t : int {
  update_always = 0,   // never served from the cache
  update_2_min = 1,    // 120 s online
  update_10_min = 2,   // 600 s online
  update_30_min = 3,   // 1,800 s online
};
}  // namespace service_def

// The rule of one level. The path is fixed when the administrator is built;
// the expiry changes when the process goes offline or caching is disabled,
// while other threads read it, hence atomic.
struct __attribute__((visibility("default"))) cache_stg {
  cache_stg(std::wstring path, int expiry_s) : cache_path(std::move(path)), expiry(expiry_s) {}

  const std::wstring cache_path;  // folder of the cache files, ending in a separator
  std::atomic<int> expiry;        // lifetime of a stored reply in seconds
};

}  // namespace orvia
