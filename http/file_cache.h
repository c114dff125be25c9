// The file cache: static replies (200 images, scripts, XML, Flash, under
// normal_cache_stg) kept on disk, shared by every proxy of the machine that
// uses the same cache folder. Layout (doc/proxy_cache.md):
//
//   <cache_dir>/<host folder>/<key>.cache   the response bytes as they went
//                                           to the client, head included
//   <cache_dir>/<host folder>/<key>.lock    empty; carries the file locks
//   <cache_dir>/faild_cache/<key>.cache     the first failed fill of a key
//
// The host folder is the Host header with every byte other than a letter, a
// digit, '.' or '-' turned into '_' (the port's ':' too) and leading dots
// turned into '_', so no request names a path outside the cache folder.
//
// A writer takes the exclusive lock, fills a temporary file in the host
// folder and, when its exchange ended without error, renames it to
// <key>.cache while still holding the lock: readers see no entry or a whole
// one. A reader needs the entry and a shared lock. An existing entry is never
// rewritten. Only the writer of a failed fill moves its file to faild_cache;
// a failed reader leaves the entry alone. What a killed writer left (its
// temporary file) and the failed fills are removed when the cache starts
// (clean_stale_cache_files, run by power_caches_ctrl).
//
// With a file_cache_space the bounds hold (file_cache_space.h): a reply
// longer than an entry may be is passed on and not kept (its fill is given
// up as soon as it grows past the bound, or not begun when its length says
// so: "reply too long for the file cache: " and the key), a stored entry
// counts towards the folder's bound and a failed fill towards
// faild_cache's. A fill that is given up or fails takes its lock file with
// it (the writer holds the lock; no entry stands beside it).
//
// Proxy I/O thread only; the file locks coordinate chains and processes.
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "http/cache.h"
#include "http/file_cache_space.h"
#include "platform/block_file_reader.h"
#include "platform/file_lock.h"

namespace http {

class file_cache : public cache_base {
 public:
  // `cache_dir` is used as given (a trailing separator may stay); `space`
  // holds its bounds (none when null). Touches no file.
  file_cache(boost::asio::io_service& io, boost::shared_ptr<cache_stg> stg, std::wstring cache_dir,
             boost::shared_ptr<file_cache_space> space = boost::shared_ptr<file_cache_space>());
  // Publishes or sets aside a fill, releases the locks; never throws.
  ~file_cache() override;

  void read(char* buf, std::size_t len, io_handler handler) override;
  void write(const char* data, std::size_t len) override;
  // Throws std::filesystem::filesystem_error or std::system_error when the
  // host folder or the lock file cannot be made.
  bool begin_store() override;
  bool use_cache() override;

  const std::wstring& cache_path() const { return cache_path_; }
  const std::wstring& lock_path() const { return lock_path_; }

 private:
  // Asks the strategy for key and host and sets the paths; false for a key
  // that is not a digest (nothing is filed then).
  bool make_paths();
  bool lock_for_write();
  bool lock_for_read();
  void finish_fill();
  // Drops the fill in progress and its lock file (the lock in hand).
  void give_up_fill();
  // The body length the reply's head announces; -1 when it does not.
  long long announced_length() const;

  std::unique_ptr<platform::block_file_reader> reader_;  // while serving the entry
  std::unique_ptr<std::fstream> stream_;                 // while filling the entry
  std::wstring cache_dir_;
  std::wstring cache_path_;
  std::wstring lock_path_;
  std::string temp_path_;  // the fill in progress; empty when not filling
  std::string key_;
  std::unique_ptr<platform::file_lock> lock_;
  boost::shared_ptr<file_cache_space> space_;
  std::uint64_t written_ = 0;  // bytes of the fill in progress
};

// The folder name a Host header value is filed under (see above). At most
// 128 bytes: the key tells longer hosts apart.
std::string cache_host_folder(const std::string& host);

// Creates the parent folder of `path` (UTF-8) and every missing folder above.
void make_parent_dirs(const std::string& path);

// Removes what fills that never finished left in the cache folder
// `cache_dir` (UTF-8): temporary fill files ("<key>.cache.tmp.<pid>.<n>",
// in the folder itself and its host folders) whose key's lock nobody holds,
// and the files of "faild_cache"; each only when last written more than
// `older_than` ago, so a fill under way in another process stays. Answers
// how many went. Never throws: what cannot be read or removed stays.
std::size_t clean_stale_cache_files(const std::string& cache_dir, std::chrono::seconds older_than);

}  // namespace http
