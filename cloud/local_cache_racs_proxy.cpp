#include "cloud/local_cache_racs_proxy.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "cloud/url_privacy.h"
#include "common/md5.h"
#include "platform/atomic_file.h"
#include "platform/context/xlogger.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace orvia {
namespace {

// Seconds since 1970 of the file's last write; the file-system error when it
// cannot be answered.
std::int64_t last_write_time_s(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    throw std::filesystem::filesystem_error("cannot read the time of the cache file", path,
                                            std::error_code(errno, std::generic_category()));
  return static_cast<std::int64_t>(info.st_mtime);
}

bool read_whole_file(const std::string& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  char piece[1024];
  while (in.read(piece, sizeof piece) || in.gcount() > 0) bytes.write(piece, in.gcount());
  if (in.bad()) return false;
  content = bytes.str();
  return true;
}

// Replaces the cache file whole, so a reader sees the old reply or the new
// one, never half of one. The file is the user's alone (0600): replies may
// carry the user's data. A failure leaves the old file and is otherwise
// ignored: the caller has its reply either way.
void store_atomically(const std::string& path, const std::string& content) {
  try {
    platform::replace_file(path, content, platform::file_access::user_only);
  } catch (const std::system_error&) {
  }
}

}  // namespace

local_cache_racs_proxy::local_cache_racs_proxy(remote_accessor::sptr inner, std::wstring cache_path,
                                               int expiry_s)
    : _inner(std::move(inner)), _cache_path(std::move(cache_path)), _expiry(expiry_s) {}

std::string local_cache_racs_proxy::cache_file_for(const std::wstring& cache_path, const std::string& url) {
  md5 digest(url);
  return platform::native_path(cache_path + platform::utf8_to_wide(digest.to_string() + ".dat"));
}

acs_result local_cache_racs_proxy::get(const char* url, std::ostream& out, xlogger_holder* log, int timeout) {
  // The account calls carry passwords: never a file, never a log line here.
  if (url_carries_password(url)) return _inner->get(url, out, log, timeout);

  acs_result result(false);
  const std::string file = cache_file_for(_cache_path, url);
  // An expiry of 0 (level 0, or caching disabled) never answers from the
  // cache, whatever time the file carries. A file dated ahead of the clock
  // (a clock set back, a copied file) is stale: its age says nothing.
  if (_expiry > 0 && std::filesystem::exists(file)) {
    const std::int64_t age = static_cast<std::int64_t>(std::time(nullptr)) - last_write_time_s(file);
    std::string stored;
    if (age >= 0 && age < _expiry && read_whole_file(file, stored)) {
      XLOG_DBG(log) << "get from cache  " << url;
      out.write(stored.data(), static_cast<std::streamsize>(stored.size()));
      result.ok = true;
      return result;
    }
  }

  std::stringstream body;
  result = _inner->get(url, body, log, timeout);
  if (result.ok) {
    const std::string content = body.str();
    store_atomically(file, content);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  return result;
}

acs_result local_cache_racs_proxy::post(const char* url, const char* postname, const char* filename,
                                        std::ostream& out, xlogger_holder* log, int timeout) {
  return _inner->post(url, postname, filename, out, log, timeout);
}

acs_result local_cache_racs_proxy::post(const char* url, const char* postname, std::istream& in, std::ostream& out,
                                        xlogger_holder* log, int timeout) {
  return _inner->post(url, postname, in, out, log, timeout);
}

}  // namespace orvia
