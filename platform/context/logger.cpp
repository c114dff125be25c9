#include "platform/context/logger.h"

#include "platform/text.h"

namespace logkit {

void writer::add_formatter(std::unique_ptr<formatter> f) {
  std::lock_guard<std::mutex> lock(formatters_mutex_);
  formatters_.push_back(std::move(f));
}

void writer::add_destination(std::unique_ptr<destination> d) {
  std::lock_guard<std::mutex> lock(destinations_mutex_);
  destinations_.push_back(std::move(d));
}

bool writer::configured() const {
  std::lock_guard<std::mutex> lock_f(formatters_mutex_);
  std::lock_guard<std::mutex> lock_d(destinations_mutex_);
  return !formatters_.empty() || !destinations_.empty();
}

bool writer::writes_to_file(const std::string& path) const {
  std::lock_guard<std::mutex> lock(destinations_mutex_);
  for (const auto& d : destinations_) {
    auto* file = dynamic_cast<const file_destination*>(d.get());
    if (file && file->path() == path) return true;
  }
  return false;
}

void writer::write(std::wstring line) {
  std::lock_guard<std::mutex> line_lock(line_mutex_);
  {
    std::lock_guard<std::mutex> lock(formatters_mutex_);
    for (auto& f : formatters_) f->format(line);
  }
  utf8_line_.clear();
  platform::append_utf8(utf8_line_, line);
  std::lock_guard<std::mutex> lock(destinations_mutex_);
  for (auto& d : destinations_) d->write(utf8_line_);
}

void logger::log(std::wstring text) {
  if (!initialized()) {
    std::lock_guard<std::mutex> lock(cache_mutex_);
    // Checked again under the lock: flush_cached() sets the flag only after
    // the cache is written, so a line that waited here comes after it.
    if (!initialized()) {
      cache_.push_back(std::move(text));
      while (cache_.size() > cache_limit_) {
        cache_.pop_front();
        ++dropped_;
      }
      return;
    }
  }
  writer_.write(std::move(text));
}

void logger::flush_cached() {
  std::lock_guard<std::mutex> lock(cache_mutex_);
  if (initialized()) return;
  if (dropped_ != 0) {
    writer_.write(L"[log: " + std::to_wstring(dropped_) +
                  L" earlier lines were dropped from the start-up cache]");
  }
  for (auto& line : cache_) writer_.write(std::move(line));
  cache_.clear();
  dropped_ = 0;
  initialized_.store(true, std::memory_order_release);
}

void logger::set_cache_limit(size_t limit) {
  std::lock_guard<std::mutex> lock(cache_mutex_);
  cache_limit_ = limit == 0 ? 1 : limit;
  while (cache_.size() > cache_limit_) {
    cache_.pop_front();
    ++dropped_;
  }
}

size_t logger::cached_lines() const {
  std::lock_guard<std::mutex> lock(cache_mutex_);
  return cache_.size();
}

}  // namespace logkit

void logger_flush_cached(logkit::logger* l, logkit::writer* w) {
  (void)w;  // the writer is the logger's own; the pair mirrors the kit's call
  if (l) l->flush_cached();
}
