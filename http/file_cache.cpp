#include "http/file_cache.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/error.hpp>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "common/str_utls.h"
#include "http/cache_stg.h"
#include "platform/context/xlogger.h"
#include "platform/paths.h"

namespace http {

namespace {

std::atomic<unsigned> g_fill_number{0};

// A cache path for the file system: the folder may be spelled with '\'.
std::string narrow(const std::wstring& path) { return platform::native_path(path); }

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool digest_text(const std::string& key) {
  if (key.empty() || key.size() > 64) return false;
  for (char c : key) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

// Moves `from` to `to` unless `to` exists; true when moved.
bool move_without_replacing(const std::string& from, const std::string& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

}  // namespace

std::string cache_host_folder(const std::string& host) {
  std::string folder;
  folder.reserve(host.size());
  for (char c : host) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-';
    folder.push_back(plain ? c : '_');
  }
  for (char& c : folder) {
    if (c != '.') break;
    c = '_';
  }
  if (folder.size() > 128) folder.resize(128);
  return folder;
}

void make_parent_dirs(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty() && !std::filesystem::exists(parent)) std::filesystem::create_directories(parent);
}

file_cache::file_cache(boost::asio::io_service& io, boost::shared_ptr<cache_stg> stg, std::wstring cache_dir,
                       boost::shared_ptr<file_cache_space> space)
    : cache_base(io, std::move(stg)), cache_dir_(std::move(cache_dir)), space_(std::move(space)) {}

file_cache::~file_cache() {
  try {
    if (!temp_path_.empty()) finish_fill();
  } catch (const std::exception& e) {
    XLOG_ERR(log_ins(log_def::fps_log)) << "finishing the cache file failed: " << e.what();
  } catch (...) {
    XLOG_ERR(log_ins(log_def::fps_log)) << "finishing the cache file failed";
  }
  stream_.reset();
  reader_.reset();
  lock_.reset();
}

void file_cache::finish_fill() {
  bool whole = false;
  if (stream_) {
    stream_->flush();
    whole = stream_->good();
    stream_->close();
    whole = whole && !stream_->fail();
  }
  const std::string entry = narrow(cache_path_);
  if (!error && whole) {
    // The lock is still held: no other writer, and readers decline until
    // the entry is whole in place.
    if (!move_without_replacing(temp_path_, entry)) {
      ::unlink(temp_path_.c_str());
    } else if (space_) {
      space_->entry_added(written_);
    }
    return;
  }
  const std::string failed = narrow(cache_dir_) + "/faild_cache/" + key_ + ".cache";
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(failed).parent_path(), ignored);
  const bool kept = move_without_replacing(temp_path_, failed);
  if (!kept) ::unlink(temp_path_.c_str());
  // No entry stands beside the lock file, and nobody else holds it.
  ::unlink(narrow(lock_path_).c_str());
  // Written as part of the destructor's clean-up.
  XLOG_AT_NAMED(log_ins(log_def::fps_log), ::orvia::log_info, "http::file_cache::~file_cache") << " clean bad cache file  ";
  if (kept && space_) space_->failed_added();
}

void file_cache::give_up_fill() {
  XLOG_DBG(log_ins(log_def::fps_log)) << "reply too long for the file cache: " << key_;
  stream_.reset();
  ::unlink(temp_path_.c_str());
  temp_path_.clear();
  ::unlink(narrow(lock_path_).c_str());
  lock_.reset();
}

long long file_cache::announced_length() const {
  const http_stg_base* exchange = dynamic_cast<const http_stg_base*>(stg.get());
  if (!exchange || !exchange->resp) return -1;
  // The response machine has read the length (response::content_length)
  // before the first byte of the reply reaches the cache layers.
  return exchange->resp->content_length_cache >= 0 ? exchange->resp->content_length_cache : -1;
}

bool file_cache::make_paths() {
  std::string key;
  std::string host;
  stg->cache_key(key, host);
  if (!digest_text(key)) {
    XLOG_ERR(log_ins(log_def::fps_log)) << "no digest to file the exchange under: " << key;
    return false;
  }
  key_ = key;
  const std::wstring name = orvia::multibyte_to_wstring(cache_host_folder(host) + "/" + key, orvia::kCodePageUtf8);
  cache_path_ = cache_dir_ + L"/" + name + L".cache";
  lock_path_ = cache_dir_ + L"/" + name + L".lock";
  return true;
}

bool file_cache::lock_for_write() {
  lock_.reset(new platform::file_lock(narrow(lock_path_), true));
  return lock_->try_lock();
}

bool file_cache::lock_for_read() {
  const std::string path = narrow(lock_path_);
  if (!lock_) {
    lock_ = platform::file_lock::open_existing(path);
    if (!lock_) return false;
  }
  return lock_->try_lock_shared();
}

bool file_cache::begin_store() {
  if (!stg->need_store()) return false;
  if (!make_paths()) return false;
  // The entry this cache answers the exchange from is in place.
  if (reader_) return false;
  if (space_ && announced_length() > static_cast<long long>(space_->bounds().entry_bytes)) {
    XLOG_DBG(log_ins(log_def::fps_log)) << "reply too long for the file cache: " << key_;
    return false;
  }
  const std::string entry = narrow(cache_path_);
  if (exists(entry)) return false;
  make_parent_dirs(entry);
  if (!lock_for_write() || exists(entry)) {
    // Another exchange is filling the key, or has just finished it.
    lock_.reset();
    return false;
  }
  temp_path_ = entry + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(++g_fill_number);
  stream_.reset(new std::fstream(temp_path_, std::ios::out | std::ios::binary | std::ios::trunc));
  if (!stream_->is_open()) {
    XLOG_ERR(log_ins(log_def::fps_log)) << "cannot create " << temp_path_;
    stream_.reset();
    temp_path_.clear();
    lock_.reset();
    return false;
  }
  return true;
}

void file_cache::write(const char* data, std::size_t len) {
  if (!stream_ || temp_path_.empty()) return;
  if (space_ && written_ + len > space_->bounds().entry_bytes) {
    give_up_fill();
    return;
  }
  stream_->write(data, static_cast<std::streamsize>(len));
  written_ += len;
}

bool file_cache::use_cache() {
  if (!stg->need_use()) return false;
  if (!make_paths()) return false;
  // No lock file, no entry: only a writer holding the lock puts one in
  // place. Under the shared lock an entry is either whole or absent.
  if (!lock_for_read()) return false;
  reader_ = platform::block_file_reader::open(narrow(cache_path_));
  if (!reader_) {
    lock_.reset();
    return false;
  }
  XLOG_INFO(log_ins(log_def::fps_log)) << "use file cache!";
  return true;
}

void file_cache::read(char* buf, std::size_t len, io_handler handler) {
  platform::block_file_reader::block got{0, true, false};
  if (reader_) got = reader_->read(buf, len);
  const std::size_t n = got.bytes;
  boost::system::error_code result(0, boost::system::system_category());
  if (got.failed) {
    // A read error must not pass for the end of the entry.
    result = boost::system::errc::make_error_code(boost::system::errc::io_error);
  } else if (got.at_end) {
    result = boost::asio::error::eof;
  }
  post(std::move(handler), result, n);
}

namespace {

constexpr char kFillMark[] = ".cache.tmp.";

// True when the file was last written before `before`.
bool written_before(const std::filesystem::path& path, std::filesystem::file_time_type before) {
  std::error_code error;
  const auto when = std::filesystem::last_write_time(path, error);
  return !error && when < before;
}

bool remove_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::remove(path, error) && !error;
}

// Removes the stale fill files of one folder (see clean_stale_cache_files).
std::size_t clean_fills(const std::filesystem::path& folder, std::filesystem::file_time_type before) {
  std::size_t removed = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const std::size_t mark = name.find(kFillMark);
    if (mark == std::string::npos || !written_before(it->path(), before)) continue;
    // The writer holds the key's lock for as long as it fills; with the
    // lock in hand nobody else starts one while the file goes.
    const std::string lock_path = (folder / (name.substr(0, mark) + ".lock")).string();
    std::unique_ptr<platform::file_lock> lock;
    try {
      lock = platform::file_lock::open_existing(lock_path);
    } catch (const std::exception&) {
      continue;
    }
    if (lock && !lock->try_lock()) continue;
    removed += remove_file(it->path()) ? 1 : 0;
  }
  return removed;
}

}  // namespace

std::size_t clean_stale_cache_files(const std::string& cache_dir, std::chrono::seconds older_than) {
  const auto before = std::filesystem::file_time_type::clock::now() - older_than;
  const std::filesystem::path root(cache_dir);
  std::size_t removed = clean_fills(root, before);
  std::error_code error;
  for (std::filesystem::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    std::error_code kind_error;
    if (!it->is_directory(kind_error) || kind_error) continue;
    if (it->path().filename() != "faild_cache") {
      removed += clean_fills(it->path(), before);
      continue;
    }
    std::error_code inner_error;
    for (std::filesystem::directory_iterator failed(it->path(), inner_error), failed_end;
         !inner_error && failed != failed_end; failed.increment(inner_error)) {
      if (written_before(failed->path(), before)) removed += remove_file(failed->path()) ? 1 : 0;
    }
  }
  return removed;
}

}  // namespace http
