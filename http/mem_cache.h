// The memory cache: short replies (304 and 404, under short_cache_stg) kept
// in process memory and served to later requests with the same key.
//
// mem_cache_store is the one process-wide store: keys to shared byte
// buffers, the most recently used first, forgetting the least recently used
// entry beyond its limit. mem_cache is one exchange's layer over it.
//
// An entry holds the response bytes exactly as they went to the client,
// head included. It enters the store only when the exchange that filled it
// ended without error (the cache's destructor), so a request never gets a
// partial entry: one that arrives while another exchange is still filling
// the key goes to the origin server. A stored 304 is served only to a
// conditional request (If-None-Match or If-Modified-Since). A failed reader
// leaves the entry alone.
#pragma once

#include <boost/shared_ptr.hpp>
#include <mutex>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "http/cache.h"

namespace http {

typedef boost::shared_ptr<std::vector<char>> mem_entry;

// The most entries the store keeps: 100 unless changed before the store is
// first used (the seer tasks set 1000); read once, when the store is made.
extern int mem_cache_capacity;

// Thread-safe: every operation holds the store's mutex for its whole length.
// The byte buffers themselves are not locked: a stored buffer is complete
// and never written again.
class mem_cache_store {
 public:
  // The process's store, made on the first call with limit =
  // mem_cache_capacity; destroyed at process exit.
  static mem_cache_store& instance();

  explicit mem_cache_store(int limit);
  mem_cache_store(const mem_cache_store&) = delete;
  mem_cache_store& operator=(const mem_cache_store&) = delete;
  ~mem_cache_store() { clear(); }

  // Whether the key is stored; does not count as use.
  bool contains(const std::string& key);
  // The key's entry, empty when absent; with `touch` a found key becomes
  // the most recently used.
  mem_entry get(const std::string& key, bool touch);
  // Stores the entry as the most recently used, replacing the key's old
  // one; then drops the least recently used entry when there are more than
  // the limit (at most one per insert).
  void insert(const std::string& key, mem_entry entry);
  // Drops the key's entry; nothing when absent.
  void erase(const std::string& key);
  void clear();

  std::size_t size();
  int limit() const { return limit_; }

 private:
  typedef std::list<std::pair<std::string, mem_entry>> recency_list;

  std::mutex guard_;  // guards recency_ and index_
  recency_list recency_;  // most recently used first
  std::map<std::string, recency_list::iterator> index_;
  const int limit_;
};

// One exchange's memory layer. Proxy I/O thread only.
class mem_cache : public cache_base {
 public:
  mem_cache(boost::asio::io_service& io, boost::shared_ptr<cache_stg> stg);
  // A filled entry goes into the store when the exchange ended without
  // error; otherwise it is dropped ("clean mem cache : " and the key).
  ~mem_cache() override;

  void read(char* buf, std::size_t len, io_handler handler) override;
  void write(const char* data, std::size_t len) override;
  bool begin_store() override;
  bool use_cache() override;

 private:
  mem_entry entry_;
  std::size_t read_pos_;
  std::string key_;
  bool filling_;  // entry_ is this exchange's new entry, not yet stored
};

// True when `bytes` begin with a status line whose status is `status`.
bool entry_has_status(const std::vector<char>& bytes, int status);

}  // namespace http
