#include "platform/context/logger.h"

#include <stdexcept>

#include "platform/context/line_scratch.h"

namespace logkit {
namespace {

// One plain (trivially destructible) thread-local pointer, read with one
// look-up per use; the reaper, made on first use, frees the buffers when the
// thread ends and marks them gone for anything that logs after it.
struct thread_slot {
  thread_buffers* buffers;
  bool gone;
};
thread_local thread_slot slot{nullptr, false};

struct reaper {
  ~reaper() {
    delete slot.buffers;
    slot.buffers = nullptr;
    slot.gone = true;
  }
};
thread_local reaper the_reaper;

thread_buffers* make_thread_buffers() {
  (void)&the_reaper;  // ODR-use: makes the reaper, which registers its end
  slot.buffers = new thread_buffers;
  return slot.buffers;
}

}  // namespace

thread_buffers* this_thread_buffers() {
  thread_slot& s = slot;
  if (s.buffers != nullptr) return s.buffers;
  return s.gone ? nullptr : make_thread_buffers();
}

scratch_lease::scratch_lease() : scratch_(nullptr), lent_from_(this_thread_buffers()) {
  if (lent_from_ != nullptr && !lent_from_->scratch_in_use) {
    lent_from_->scratch_in_use = true;
    scratch_ = &lent_from_->scratch;
  } else {
    lent_from_ = nullptr;
    scratch_ = new line_scratch;
  }
}

scratch_lease::~scratch_lease() {
  if (lent_from_ != nullptr) {
    lent_from_->scratch_in_use = false;
  } else {
    delete scratch_;
  }
}

void writer::add_formatter(std::unique_ptr<formatter> f) {
  std::lock_guard<std::mutex> lock(formatters_mutex_);
  const std::size_t count = formatter_count_.load(std::memory_order_relaxed);
  if (count == kMaxFormatters) throw std::length_error("logkit::writer: too many formatters");
  placements_[count] = f->where();
  ordered_[count] = f->ordered();
  formatters_[count] = std::move(f);
  formatter_count_.store(count + 1, std::memory_order_release);
}

void writer::add_destination(std::unique_ptr<destination> d) {
  std::lock_guard<std::mutex> lock(line_mutex_);
  destinations_.push_back(std::move(d));
}

void writer::add_destination(std::unique_ptr<destination> d, const std::string& layout,
                             std::vector<std::unique_ptr<formatter>> formatters) {
  std::lock_guard<std::mutex> lock(line_mutex_);
  if (layout == layout_name_) {
    destinations_.push_back(std::move(d));
    return;
  }
  for (auto& own : layouts_) {
    if (own->name == layout) {
      own->destinations.push_back(std::move(d));
      return;
    }
  }
  auto own = std::make_unique<own_layout>();
  own->name = layout;
  own->formatters = std::move(formatters);
  own->destinations.push_back(std::move(d));
  layouts_.push_back(std::move(own));
}

void writer::set_layout_name(const std::string& name) {
  std::lock_guard<std::mutex> lock(line_mutex_);
  layout_name_ = name;
}

std::string writer::layout_name() const {
  std::lock_guard<std::mutex> lock(line_mutex_);
  return layout_name_;
}

bool writer::configured() const {
  if (formatter_count_.load(std::memory_order_acquire) != 0) return true;
  std::lock_guard<std::mutex> lock(line_mutex_);
  return !destinations_.empty();
}

bool writer::writes_to_file(const std::string& path) const {
  std::lock_guard<std::mutex> lock(line_mutex_);
  auto writes_to = [&path](const std::vector<std::unique_ptr<destination>>& destinations) {
    for (const auto& d : destinations) {
      auto* file = dynamic_cast<const file_destination*>(d.get());
      if (file && file->path() == path) return true;
    }
    return false;
  };
  if (writes_to(destinations_)) return true;
  for (const auto& own : layouts_)
    if (writes_to(own->destinations)) return true;
  return false;
}

// Another layout's line is made whole under the line lock: such layouts are
// rare (a log that a second program part set up with its own format).
void writer::write_in_layout(own_layout& layout, std::string_view text, std::chrono::system_clock::time_point when) {
  std::string& line = layout.line;
  line.clear();
  const std::size_t count = layout.formatters.size();
  for (std::size_t i = count; i-- > 0;)
    if (layout.formatters[i]->where() == formatter::placement::prefix) layout.formatters[i]->append(line, when);
  line.append(text);
  for (std::size_t i = 0; i < count; ++i)
    if (layout.formatters[i]->where() == formatter::placement::suffix) layout.formatters[i]->append(line, when);
  for (auto& d : layout.destinations) d->write(line);
}

// A line in its final order: the prefixes from the last added to the first,
// the statement, the suffixes from the first added to the last. Everything up
// to the first ordered piece is put together before the lock; the rest, with
// the ordered pieces made in place, under it.
void writer::write(std::string_view text) {
  scratch_lease lease;
  line_scratch& s = lease.get();
  const std::size_t count = formatter_count_.load(std::memory_order_acquire);
  constexpr std::size_t kStatement = kMaxFormatters;  // the statement's slot in `order`
  std::size_t order[kMaxFormatters + 1];
  std::size_t slots = 0;
  for (std::size_t i = count; i-- > 0;)
    if (placements_[i] == formatter::placement::prefix) order[slots++] = i;
  order[slots++] = kStatement;
  for (std::size_t i = 0; i < count; ++i)
    if (placements_[i] == formatter::placement::suffix) order[slots++] = i;

  const auto when = count != 0 ? now() : std::chrono::system_clock::time_point();
  for (std::size_t i = 0; i < count; ++i) {
    s.pieces[i].clear();
    if (!ordered_[i]) formatters_[i]->append(s.pieces[i], when);
  }
  s.line.clear();
  std::size_t next = 0;
  for (; next < slots; ++next) {
    const std::size_t slot = order[next];
    if (slot == kStatement) {
      s.line.append(text);
    } else if (ordered_[slot]) {
      break;
    } else {
      s.line.append(s.pieces[slot]);
    }
  }

  std::lock_guard<std::mutex> lock(line_mutex_);
  for (; next < slots; ++next) {
    const std::size_t slot = order[next];
    if (slot == kStatement) {
      s.line.append(text);
    } else if (ordered_[slot]) {
      formatters_[slot]->append(s.line, when);
    } else {
      s.line.append(s.pieces[slot]);
    }
  }
  for (auto& d : destinations_) d->write(s.line);
  if (!layouts_.empty()) {
    const auto layout_when = count != 0 ? when : now();
    for (auto& own : layouts_) write_in_layout(*own, text, layout_when);
  }
}

void logger::log(std::string_view text) {
  if (!initialized()) {
    std::lock_guard<std::mutex> lock(cache_mutex_);
    // Checked again under the lock: flush_cached() sets the flag only after
    // the cache is written, so a line that waited here comes after it.
    if (!initialized()) {
      cache_.emplace_back(text);
      while (cache_.size() > cache_limit_) {
        cache_.pop_front();
        ++dropped_;
      }
      return;
    }
  }
  writer_.write(text);
}

void logger::flush_cached() {
  std::lock_guard<std::mutex> lock(cache_mutex_);
  if (initialized()) return;
  if (dropped_ != 0) {
    writer_.write("[log: " + std::to_string(dropped_) + " earlier lines were dropped from the start-up cache]");
  }
  for (const auto& line : cache_) writer_.write(line);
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
