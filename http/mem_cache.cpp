/*
 * Keeps whole replies in a process-wide store and plays them back to later exchanges. An exchange
 * either serves an entry (use_cache, then read) or fills a new one (begin_store, then write), and
 * filling_ tells the two apart. The new entry stays private until the destructor hands it to the
 * store. The store pairs a recency list with an index of iterators into it, and both change
 * together with the byte total under one mutex.
 */
#include "http/mem_cache.h"

#include <strings.h>

#include <algorithm>
#include <boost/asio/error.hpp>
#include <cstring>
#include <iterator>

#include "platform/context/xlogger.h"

namespace http {

int mem_cache_capacity = 100;

namespace {

bool conditional(const request& requ) {
  for (const auto& header : requ.headers) {
    if (::strcasecmp(header.first.c_str(), "If-None-Match") == 0 ||
        ::strcasecmp(header.first.c_str(), "If-Modified-Since") == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::size_t mem_cache_store::entry_bytes(const std::string& key, const mem_entry& entry) {
  // A null entry counts for its key alone. The same sum is added on insert and taken off on drop,
  // so bytes_ balances only while stored buffers keep their size.
  return key.size() + (entry ? entry->size() : 0);
}

mem_cache_store& mem_cache_store::instance() {
  static mem_cache_store store(mem_cache_capacity);
  return store;
}

mem_cache_store::mem_cache_store(int limit, std::size_t max_bytes) : limit_(limit), max_bytes_(max_bytes) {}

bool mem_cache_store::contains(const std::string& key) {
  std::lock_guard<std::mutex> lock(guard_);
  return index_.count(key) != 0;
}

mem_entry mem_cache_store::get(const std::string& key, bool touch) {
  std::lock_guard<std::mutex> lock(guard_);
  const auto found = index_.find(key);
  if (found == index_.end()) return mem_entry();
  // splice relinks the node without copying it and leaves its iterator valid, so index_ needs no
  // update.
  if (touch) recency_.splice(recency_.begin(), recency_, found->second);
  return found->second->second;
}

void mem_cache_store::drop(recency_list::iterator it) {
  // The list node goes last, because the two steps before it still read the key and entry through
  // `it`.
  bytes_ -= entry_bytes(it->first, it->second);
  index_.erase(it->first);
  recency_.erase(it);
}

void mem_cache_store::insert(const std::string& key, mem_entry entry) {
  std::lock_guard<std::mutex> lock(guard_);
  const auto found = index_.find(key);
  if (found != index_.end()) drop(found->second);
  const std::size_t size = entry_bytes(key, entry);
  if (size > max_bytes_) return;
  recency_.emplace_front(key, std::move(entry));
  index_[key] = recency_.begin();
  bytes_ += size;
  // A negative limit counts as 0 instead of turning into a huge unsigned number, and at 0 the loop
  // drops even the entry just added. With a limit of 100, the 101st key pushes out the one at the
  // back.
  const std::size_t limit = static_cast<std::size_t>(std::max(limit_, 0));
  while (!recency_.empty() && (recency_.size() > limit || bytes_ > max_bytes_)) drop(std::prev(recency_.end()));
}

void mem_cache_store::erase(const std::string& key) {
  std::lock_guard<std::mutex> lock(guard_);
  const auto found = index_.find(key);
  if (found == index_.end()) return;
  drop(found->second);
}

void mem_cache_store::clear() {
  std::lock_guard<std::mutex> lock(guard_);
  index_.clear();
  recency_.clear();
  bytes_ = 0;
}

std::size_t mem_cache_store::size() {
  std::lock_guard<std::mutex> lock(guard_);
  return recency_.size();
}

std::size_t mem_cache_store::bytes() {
  std::lock_guard<std::mutex> lock(guard_);
  return bytes_;
}

bool entry_has_status(const std::vector<char>& bytes, int status) {
  const char* begin = bytes.data();
  const char* end = begin + bytes.size();
  const char* space = std::find(begin, end, ' ');
  // The space and three digits must fit: "HTTP/1.1 304" leaves exactly 4 bytes from the space on
  // and passes. Without a space the difference is 0, which also covers an empty buffer.
  if (end - space < 4) return false;
  char digits[4] = {space[1], space[2], space[3], 0};
  for (int i = 0; i < 3; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return false;
  }
  return std::atoi(digits) == status;
}

mem_cache::mem_cache(boost::asio::io_service& io, boost::shared_ptr<cache_stg> stg)
    : cache_base(io, std::move(stg)), read_pos_(0), filling_(false) {}

mem_cache::~mem_cache() {
  // An exception leaving a destructor would end the process, so a failed insert costs only the
  // entry.
  try {
    if (filling_) {
      if (error) {
        XLOG_DBG(log_ins(log_def::fps_log)) << "clean mem cache : " << key_;
      } else {
        mem_cache_store::instance().insert(key_, entry_);
      }
    }
  } catch (const std::exception& e) {
    XLOG_ERR(log_ins(log_def::fps_log)) << "keeping the entry failed: " << e.what();
  } catch (...) {
    XLOG_ERR(log_ins(log_def::fps_log)) << "keeping the entry failed";
  }
}

bool mem_cache::use_cache() {
  if (!stg->need_use()) return false;
  std::string key;
  std::string host;
  stg->cache_key(key, host);
  mem_cache_store& store = mem_cache_store::instance();
  // Looked up without touch, so an entry that is then refused does not move up in the recency
  // order.
  mem_entry found = store.get(key, false);
  if (!found) return false;
  // A 304 answers a revalidation; a request without validators needs the
  // whole object.
  if (entry_has_status(*found, 304)) {
    // A strategy of another type gives null here, and the stored 304 is then not served.
    const http_stg_base* exchange = dynamic_cast<const http_stg_base*>(stg.get());
    if (!exchange || !exchange->requ || !conditional(*exchange->requ)) return false;
  }
  // Now the use counts. The lock was free between the two lookups, so the entry may have gone
  // meanwhile and is checked again.
  entry_ = store.get(key, true);
  if (!entry_) return false;
  read_pos_ = 0;
  key_ = key;
  XLOG_INFO(log_ins(log_def::fps_log)) << "use mem cache!";
  return true;
}

void mem_cache::read(char* buf, std::size_t len, io_handler handler) {
  // entry_ shares ownership of the buffer, so a reply being read survives its removal from the
  // store. Without an entry nothing is left and the read reports end of file.
  const std::size_t left = entry_ ? entry_->size() - read_pos_ : 0;
  const std::size_t n = std::min(len, left);
  if (n == 0) {
    post(std::move(handler), boost::asio::error::eof, 0);
    return;
  }
  std::memcpy(buf, entry_->data() + read_pos_, n);
  read_pos_ += n;
  post(std::move(handler), boost::system::error_code(0, boost::system::system_category()), n);
}

bool mem_cache::begin_store() {
  if (!stg->need_store()) return false;
  std::string key;
  std::string host;
  stg->cache_key(key, host);
  // The entry this cache answers the exchange from is in the store.
  if (entry_ && !filling_) return false;
  // Two exchanges may both pass this test for one key, since neither entry is stored until its
  // exchange ends; the later insert then replaces the earlier.
  if (mem_cache_store::instance().contains(key)) return false;
  // Always a fresh buffer: one already stored may be in use by other readers and must not grow.
  entry_.reset(new std::vector<char>);
  key_ = key;
  filling_ = true;
  return true;
}

void mem_cache::write(const char* data, std::size_t len) {
  if (!filling_) return;
  // A reply of exactly 1048576 bytes is still kept; one byte more gives it up.
  if (entry_->size() + len > kMaxEntryBytes) {
    XLOG_DBG(log_ins(log_def::fps_log)) << "reply too long for memory: " << key_;
    // Must go along with the reset below: later writes then return at once instead of using the
    // null entry_, and the destructor stores nothing.
    filling_ = false;
    entry_.reset();
    return;
  }
  entry_->insert(entry_->end(), data, data + len);
}

}  // namespace http
