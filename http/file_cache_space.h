// The bounds of a file cache folder (layout in file_cache.h) and what this
// process knows of the bytes in it:
//
//   entry_bytes   the largest entry, head included: a longer reply is passed
//                 on whole and not kept
//   folder_bytes  all entries of the folder together: past it the oldest
//                 entries (by their last write) go until the rest hold at
//                 most three quarters of it
//   failed_bytes  the failed fills kept aside in faild_cache: past it the
//                 oldest go until the rest fit
//
// Every file counts as its size rounded up to a whole 4 KiB, about what it
// takes on disk, so many small files are bounded as well. Every proxy of
// the machine shares the folder: each counts what it stores on top of what
// it last found there, and measures the folder again (then trims it) when
// that passes the bound. An entry is removed only with its exclusive lock
// in hand, never while it is served or filled, and its lock file goes with
// it.
//
// Thread-safe: one mutex guards the count and the trimming.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace http {

class file_cache_space {
 public:
  struct limits {
    std::uint64_t entry_bytes = 16ull << 20;
    std::uint64_t folder_bytes = 512ull << 20;
    std::uint64_t failed_bytes = 4ull << 20;
    // The settings "proxy_file_cache_entry_bytes",
    // "proxy_file_cache_folder_bytes" and "proxy_file_cache_failed_bytes"
    // (proxy_settings.h).
    static limits from_settings();
  };

  // What a file of `size` bytes counts for.
  static std::uint64_t charged(std::uint64_t size);

  // `folder` is the cache folder (a native path). Touches no file.
  file_cache_space(std::string folder, limits bounds);
  file_cache_space(const file_cache_space&) = delete;
  file_cache_space& operator=(const file_cache_space&) = delete;

  const limits& bounds() const { return bounds_; }

  // Measures the folder and trims it, and faild_cache, to their bounds (a
  // proxy's start).
  void measure_and_trim();
  // A fill of `bytes` has become an entry: counted; past the folder's bound
  // the folder is measured and trimmed.
  void entry_added(std::uint64_t bytes);
  // A failed fill has been set aside in faild_cache: faild_cache is trimmed
  // to its bound.
  void failed_added();

 private:
  // Both with guard_ held.
  void trim_entries();
  void trim_failed();

  const std::string folder_;
  const limits bounds_;
  std::mutex guard_;         // guards known_ and the trimming
  std::uint64_t known_ = 0;  // the folder's entries as last measured, and this process's since
};

}  // namespace http
