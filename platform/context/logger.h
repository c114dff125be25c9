// The logger of the log kit: one per log kind, owned by the context library.
//
// A logger starts in caching mode: lines made before its set-up is complete
// are kept in memory, in order. flush_cached() ends the set-up: the kept lines
// are formatted and written then, in the order they were made, and every
// later line goes straight to the writer.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/context/context_api.h"
#include "platform/context/log_destinations.h"
#include "platform/context/log_formatters.h"

namespace logkit {

// Formats and writes lines. Thread-safe: one lock per list, and one lock
// around the formatting and writing of a whole line, so lines never
// interleave and message numbers follow the order of writing.
class CONTEXT_API writer {
 public:
  writer() = default;
  writer(const writer&) = delete;
  writer& operator=(const writer&) = delete;

  void add_formatter(std::unique_ptr<formatter> f);
  void add_destination(std::unique_ptr<destination> d);

  // True once anything was added: the writer has been set up.
  bool configured() const;
  // True when a file destination writes to `path` (after native_path).
  bool writes_to_file(const std::string& path) const;

  void write(std::wstring line);

 private:
  mutable std::mutex formatters_mutex_;  // guards formatters_
  std::vector<std::unique_ptr<formatter>> formatters_;
  mutable std::mutex destinations_mutex_;  // guards destinations_
  std::vector<std::unique_ptr<destination>> destinations_;
  std::mutex line_mutex_;  // held for the formatting and writing of one line; guards utf8_line_
  std::string utf8_line_;  // the line being written, reused from line to line
};

class CONTEXT_API logger {
 public:
  // The start-up cache keeps at most this many lines by default.
  static constexpr size_t kDefaultCacheLimit = 10000;

  logger() = default;
  logger(const logger&) = delete;
  logger& operator=(const logger&) = delete;

  // Takes one finished statement text (no prefixes, no line end).
  void log(std::wstring text);

  // Ends the set-up: writes out the cached lines once and switches caching
  // off for good. Later calls do nothing.
  void flush_cached();
  bool initialized() const { return initialized_.load(std::memory_order_acquire); }

  writer& get_writer() { return writer_; }

  // Bounds the start-up cache: past `limit` lines the oldest are dropped and
  // counted; a marker line saying how many were dropped comes first when the
  // cache is written out.
  void set_cache_limit(size_t limit);
  size_t cached_lines() const;

  // Held by a set-up for its whole run. It lives here, once per process, so
  // that set-ups from two libraries of one process never both find the log
  // unconfigured.
  std::mutex& setup_mutex() { return setup_mutex_; }

 private:
  std::mutex setup_mutex_;
  writer writer_;
  std::atomic<bool> initialized_{false};
  mutable std::mutex cache_mutex_;  // guards cache_, dropped_, cache_limit_
  std::deque<std::wstring> cache_;
  size_t dropped_ = 0;
  size_t cache_limit_ = kDefaultCacheLimit;
};

}  // namespace logkit

// Marks the set-up of `l` complete and writes out, once, the lines cached
// before it; `w` is the logger's own writer.
CONTEXT_API void logger_flush_cached(logkit::logger* l, logkit::writer* w);
