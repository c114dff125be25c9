// The proxy's numeric settings: each a positive whole number read through
// platform::setting, its compiled-in default there.
//
//   proxy_head_timeout_ms, proxy_body_idle_ms  request_bounds.h
//   proxy_max_connections                      server.h
//   proxy_file_cache_entry_bytes,
//   proxy_file_cache_folder_bytes,
//   proxy_file_cache_failed_bytes              file_cache_space.h
//
// Thread-safe: no state.
#pragma once

namespace http {

// The setting `name` as a whole number from 1 up; a value that is anything
// else is logged on the main log ("bad setting " with the name and the
// value) and `designed` answered.
long long positive_setting(const char* name, long long designed);

}  // namespace http
