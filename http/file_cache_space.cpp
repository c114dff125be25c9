/*
 * Keeps a cache folder within its byte bounds by listing the files on disk, adding up what they
 * count for and deleting the oldest first. The public calls take guard_ and then run trim_entries
 * or trim_failed, which must not lock it again because std::mutex is not recursive. known_ is a
 * running estimate: entry_added raises it fill by fill, and once it passes the folder bound the
 * disk is listed and a measured total replaces it. Failed fills have no such count, so their
 * folder is listed anew at each trim.
 */
#include "http/file_cache_space.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "http/proxy_settings.h"
#include "platform/context/xlogger.h"
#include "platform/file_lock.h"

namespace http {

namespace {

namespace fs = std::filesystem;

constexpr char kEntryEnd[] = ".cache";
// sizeof counts the terminating zero, so this is 7 - 1 = 6.
constexpr std::size_t kEntryEndSize = sizeof kEntryEnd - 1;
constexpr std::uint64_t kUnit = 4096;

struct stored_file {
  fs::file_time_type written;
  std::uint64_t charged;
  fs::path path;
};

bool is_entry_name(const std::string& name) {
  // The strict comparison refuses a bare ".cache" with no key before it. A fill in progress, such
  // as "ab.cache.tmp.12.1", does not end in the suffix, so it is neither counted nor removed here.
  return name.size() > kEntryEndSize && name.compare(name.size() - kEntryEndSize, kEntryEndSize, kEntryEnd) == 0;
}

// The entries ("<key>.cache") of one folder; what cannot be read is left out.
void list_entries(const fs::path& folder, std::vector<stored_file>& out) {
  std::error_code error;
  // With the error_code overloads a missing folder yields no turn of the loop, and a failed
  // increment ends the listing with what was found so far.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code file_error;
    if (!is_entry_name(it->path().filename().string()) || !it->is_regular_file(file_error)) continue;
    const std::uint64_t size = it->file_size(file_error);
    // Another process may delete the file between the listing and this query; it is then left out
    // rather than counted with a bogus size.
    if (file_error) continue;
    const fs::file_time_type written = it->last_write_time(file_error);
    if (file_error) continue;
    out.push_back({written, file_cache_space::charged(size), it->path()});
  }
}

// Sums what the files count for.
std::uint64_t total_of(const std::vector<stored_file>& files) {
  std::uint64_t total = 0;
  for (const stored_file& file : files) total += file.charged;
  return total;
}

// The lock file beside an entry.
std::string lock_path_of(const fs::path& entry) {
  std::string path = entry.string();
  // Needs a path that passed is_entry_name, or the subtraction could wrap. "h/ab.cache" becomes
  // "h/ab.lock".
  path.replace(path.size() - kEntryEndSize, kEntryEndSize, ".lock");
  return path;
}

// Removes an entry and its lock file with the exclusive lock in hand; false
// when the entry is in use (served or filled) or cannot be removed.
bool remove_entry(const fs::path& entry) {
  const std::string lock_path = lock_path_of(entry);
  std::unique_ptr<platform::file_lock> lock;
  try {
    lock = platform::file_lock::open_existing(lock_path);
  } catch (const std::exception&) {
    return false;
  }
  // A lock held elsewhere means the entry is being served or filled; it is passed over, not waited
  // for.
  if (lock && !lock->try_lock()) return false;
  std::error_code error;
  const bool removed = fs::remove(entry, error) && !error;
  if (lock) ::unlink(lock_path.c_str());
  return removed;
}

// Removes the oldest files (by `remove`) until the rest count for at most
// `target`; answers how many went and leaves `total` at what stays.
template <class Remove>
std::size_t remove_oldest(std::vector<stored_file>& files, std::uint64_t& total, std::uint64_t target,
                          Remove remove) {
  // Equal write times fall back to the path, so the order does not depend on how the folder was
  // listed.
  std::sort(files.begin(), files.end(), [](const stored_file& a, const stored_file& b) {
    return a.written != b.written ? a.written < b.written : a.path < b.path;
  });
  std::size_t removed = 0;
  for (const stored_file& file : files) {
    if (total <= target) break;
    // A file that stays keeps its charge in `total`, so newer files go in its place; if too many
    // are in use, the loop ends with `total` still above `target`.
    if (!remove(file.path)) continue;
    // Cannot wrap below zero: both callers pass the sum of these same charges.
    total -= file.charged;
    ++removed;
  }
  return removed;
}

}  // namespace

file_cache_space::limits file_cache_space::limits::from_settings() {
  // The member initialisers of a default-built limits serve as the second argument of each call,
  // so the built-in values are written only in the struct.
  const limits designed;
  limits bounds;
  bounds.entry_bytes = static_cast<std::uint64_t>(
      positive_setting("proxy_file_cache_entry_bytes", static_cast<long long>(designed.entry_bytes)));
  bounds.folder_bytes = static_cast<std::uint64_t>(
      positive_setting("proxy_file_cache_folder_bytes", static_cast<long long>(designed.folder_bytes)));
  bounds.failed_bytes = static_cast<std::uint64_t>(
      positive_setting("proxy_file_cache_failed_bytes", static_cast<long long>(designed.failed_bytes)));
  return bounds;
}

// The maximum makes even an empty file count: 0 and 4096 bytes both give 4096, while 4097 gives
// 8192.
std::uint64_t file_cache_space::charged(std::uint64_t size) { return std::max<std::uint64_t>(1, (size + kUnit - 1) / kUnit) * kUnit; }

file_cache_space::file_cache_space(std::string folder, limits bounds)
    : folder_(std::move(folder)), bounds_(bounds) {}

void file_cache_space::measure_and_trim() {
  std::lock_guard<std::mutex> lock(guard_);
  trim_entries();
  trim_failed();
}

void file_cache_space::entry_added(std::uint64_t bytes) {
  std::lock_guard<std::mutex> lock(guard_);
  known_ += charged(bytes);
  // The entry was renamed into place before this call, so the new listing already includes it and
  // overwrites known_ instead of adding the bytes twice.
  if (known_ > bounds_.folder_bytes) trim_entries();
}

void file_cache_space::failed_added() {
  std::lock_guard<std::mutex> lock(guard_);
  trim_failed();
}

void file_cache_space::trim_entries() {
  // The entries lie in the host folders, and in the folder itself for a
  // request without Host.
  std::vector<stored_file> entries;
  const fs::path root(folder_);
  list_entries(root, entries);
  std::error_code error;
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    std::error_code kind_error;
    // The failed fills end in ".cache" too and would count as entries without this test; they have
    // their own bound.
    if (it->path().filename() == "faild_cache" || !it->is_directory(kind_error) || kind_error) continue;
    list_entries(it->path(), entries);
  }
  known_ = total_of(entries);
  if (known_ <= bounds_.folder_bytes) return;
  const std::uint64_t before = known_;
  // Trimming below the bound leaves room before the next listing: 512 MiB gives a target of 384
  // MiB. known_ goes in by reference and comes back as what stays.
  const std::size_t removed = remove_oldest(entries, known_, bounds_.folder_bytes / 4 * 3, remove_entry);
  XLOG_INFO(log_ins(log_def::fps_log)) << "cache folder over its bound: removed " << removed << " entries, "
                                       << before - known_ << " of " << before << " bytes";
}

void file_cache_space::trim_failed() {
  std::vector<stored_file> failed;
  list_entries(fs::path(folder_) / "faild_cache", failed);
  std::uint64_t total = total_of(failed);
  if (total <= bounds_.failed_bytes) return;
  // The target here is the whole bound, without slack, so the next failed fill may trim again.
  remove_oldest(failed, total, bounds_.failed_bytes, [](const fs::path& path) {
    std::error_code error;
    return fs::remove(path, error) && !error;
  });
}

}  // namespace http
