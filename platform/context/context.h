// The process-wide map and the per-thread map of the context library.
//
// Both map a wide-string key to a boost::any that holds a raw pointer. The
// process-wide map is how the libraries of one process find each other's
// objects ("main_conf", "cube_svc", ...): the writer owns the object for the
// life of the process and the map never frees it. The per-thread map carries
// what belongs to one thread ("xlog", "CURL").
#pragma once

#include <boost/any.hpp>
#include <string>

#include "platform/context/context_api.h"

namespace orvia {

// Process-wide map. Thread-safe: one lock of its own guards every call.
class CONTEXT_API context {
 public:
  // Stores `value` under `key`, replacing what was there.
  static void set(const std::wstring& key, const boost::any& value);
  // A copy of the value under `key`; an empty any when the key is absent, so
  // that boost::any_cast to the expected pointer type throws
  // boost::bad_any_cast both for an absent key and for another type.
  static boost::any get(const std::wstring& key);
  static bool has(const std::wstring& key);
  // Removes `key`; for tests and for writers that tear down early.
  static void erase(const std::wstring& key);
};

// The calling thread's own map. Each thread sees only what it stored.
class CONTEXT_API thread_context {
 public:
  static void set(const std::wstring& key, const boost::any& value);
  // The value under `key`; an empty any when absent (callers ask has first).
  static boost::any get(const std::wstring& key);
  static bool has(const std::wstring& key);
  // Empties the calling thread's map.
  static void clear();
};

}  // namespace orvia
