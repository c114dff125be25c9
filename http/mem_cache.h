// The memory cache: short replies (304 and 404, under short_cache_stg) kept
// in process memory and served to later requests with the same key.
//
// mem_cache_store is the one process-wide store: keys to shared byte
// buffers, the most recently used first, forgetting the least recently used
// entries beyond its limits (a number of entries and a total of bytes).
// mem_cache is one exchange's layer over it. A reply longer than
// mem_cache::kMaxEntryBytes is passed on and not kept: its copy is dropped
// as soon as it grows past the bound.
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
  // The most bytes the entries of a store hold together, unless it is made
  // with another bound.
  static constexpr std::size_t kMaxStoreBytes = 32u << 20;

  // The process's store, made on the first call with limit =
  // mem_cache_capacity; destroyed at process exit.
  static mem_cache_store& instance();

  explicit mem_cache_store(int limit, std::size_t max_bytes = kMaxStoreBytes);
  mem_cache_store(const mem_cache_store&) = delete;
  mem_cache_store& operator=(const mem_cache_store&) = delete;
  ~mem_cache_store() { clear(); }

  // Whether the key is stored; does not count as use.
  bool contains(const std::string& key);
  // The key's entry, empty when absent; with `touch` a found key becomes
  // the most recently used.
  mem_entry get(const std::string& key, bool touch);
  // Stores the entry as the most recently used, replacing the key's old
  // one; then drops least recently used entries while there are more than
  // the limit or they hold more than max_bytes. An entry larger than
  // max_bytes by itself is not kept (the key's old one goes all the same).
  // An entry holds the bytes of its key and of its reply (entry_bytes).
  void insert(const std::string& key, mem_entry entry);
  // Drops the key's entry; nothing when absent.
  void erase(const std::string& key);
  void clear();

  std::size_t size();
  // The bytes the entries hold together.
  std::size_t bytes();
  // What one entry counts for: its key's bytes and its reply's.
  static std::size_t entry_bytes(const std::string& key, const mem_entry& entry);
  int limit() const { return limit_; }
  std::size_t max_bytes() const { return max_bytes_; }

 private:
  typedef std::list<std::pair<std::string, mem_entry>> recency_list;

  // Drops the entry at `it` (the guard held).
  void drop(recency_list::iterator it);

  std::mutex guard_;  // guards recency_, index_ and bytes_
  recency_list recency_;  // most recently used first
  std::map<std::string, recency_list::iterator> index_;
  std::size_t bytes_ = 0;
  const int limit_;
  const std::size_t max_bytes_;
};

// One exchange's memory layer. Proxy I/O thread only.
class mem_cache : public cache_base {
 public:
  // The longest reply an entry keeps.
  static constexpr std::size_t kMaxEntryBytes = 1u << 20;

  mem_cache(boost::asio::io_service& io, boost::shared_ptr<cache_stg> stg);
  // A filled entry goes into the store when the exchange ended without
  // error; otherwise it is dropped ("clean mem cache : " and the key).
  ~mem_cache() override;

  void read(char* buf, std::size_t len, io_handler handler) override;
  // Appends to the new entry; past kMaxEntryBytes the entry is given up
  // ("reply too long for memory: " and the key) and its bytes freed.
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
