// The logger of the log kit: one per log kind, owned by the context library.
//
// A logger starts in caching mode: lines made before its set-up is complete
// are kept in memory, in order. flush_cached() ends the set-up: the kept lines
// are formatted and written then, in the order they were made, and every
// later line goes straight to the writer.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context/context_api.h"
#include "platform/context/log_destinations.h"
#include "platform/context/log_formatters.h"

namespace logkit {

// Formats and writes lines. Thread-safe. A line is made on the statement's
// thread (the time, the line end and the statement's text); under the one
// line lock the ordered pieces (the running number) are added and the
// finished bytes go to the destinations, so lines never interleave and
// message numbers follow the order of writing.
class CONTEXT_API writer {
 public:
  static constexpr std::size_t kMaxFormatters = 8;

  writer() = default;
  writer(const writer&) = delete;
  writer& operator=(const writer&) = delete;

  // Adds a formatter; throws std::length_error past kMaxFormatters. A line
  // being made while a formatter is added may be made without it.
  void add_formatter(std::unique_ptr<formatter> f);
  void add_destination(std::unique_ptr<destination> d);

  // Layouts: the formatters added with add_formatter make the writer's own
  // layout, which `set_layout_name` names. A destination may instead get a
  // layout of its own: its lines carry `formatters` (taken in add_formatter's
  // order) in place of the writer's. A later destination of the same layout
  // name joins that layout, and the formatters it brings are dropped; the
  // name of the writer's own layout adds to the writer's destinations. A
  // running number of another layout counts that layout's lines only.
  void add_destination(std::unique_ptr<destination> d, const std::string& layout,
                       std::vector<std::unique_ptr<formatter>> formatters);
  void set_layout_name(const std::string& name);
  std::string layout_name() const;

  // True once anything was added: the writer has been set up.
  bool configured() const;
  // True when a file destination of any layout writes to `path` (after
  // native_path).
  bool writes_to_file(const std::string& path) const;

  // Writes one statement's text (UTF-8, without prefixes and line end).
  void write(std::string_view text);

 private:
  struct own_layout {
    std::string name;
    std::vector<std::unique_ptr<formatter>> formatters;
    std::vector<std::unique_ptr<destination>> destinations;
    std::string line;  // reused from line to line
  };
  void write_in_layout(own_layout& layout, std::string_view text, std::chrono::system_clock::time_point when);

  std::mutex formatters_mutex_;  // serialises add_formatter
  std::unique_ptr<formatter> formatters_[kMaxFormatters];
  formatter::placement placements_[kMaxFormatters] = {};
  bool ordered_[kMaxFormatters] = {};
  // Formatters [0, count) are complete; published with release order.
  std::atomic<std::size_t> formatter_count_{0};
  // The line lock, on a cache line of its own: every line takes it, and the
  // read-mostly formatter table above must not share its line.
  // Guards destinations_, the ordered formatters, layout_name_ and layouts_.
  alignas(64) mutable std::mutex line_mutex_;
  std::vector<std::unique_ptr<destination>> destinations_;
  std::string layout_name_;
  std::vector<std::unique_ptr<own_layout>> layouts_;
};

class CONTEXT_API logger {
 public:
  // The start-up cache keeps at most this many lines by default.
  static constexpr size_t kDefaultCacheLimit = 10000;

  logger() = default;
  logger(const logger&) = delete;
  logger& operator=(const logger&) = delete;

  // Takes one finished statement text (UTF-8, no prefixes, no line end).
  void log(std::string_view text);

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
  std::deque<std::string> cache_;
  size_t dropped_ = 0;
  size_t cache_limit_ = kDefaultCacheLimit;
};

}  // namespace logkit

// Marks the set-up of `l` complete and writes out, once, the lines cached
// before it; `w` is the logger's own writer.
CONTEXT_API void logger_flush_cached(logkit::logger* l, logkit::writer* w);
