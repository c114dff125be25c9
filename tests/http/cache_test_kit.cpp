/*
 * Helpers that let cache tests look at the caches from outside. Keys are computed by building a
 * request and running the proxy's own key code on it, so expected names follow that code. The file
 * helpers report a missing file or folder as a value and do not throw.
 */
#include "tests/http/cache_test_kit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/str_utls.h"
#include "http/cache_stg.h"
#include "http/request.h"

namespace http_test {

// Deletes whatever already lies under that name in $HOME, or in /tmp without HOME.
std::string fresh_folder(const std::string& name) {
  const char* home = std::getenv("HOME");
  const std::string path = std::string(home ? home : "/tmp") + "/" + name;
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

namespace {

http::request request_of(const std::string& method, const std::string& uri, const std::string& host) {
  http::request requ;
  requ.method = method;
  requ.uri = uri;
  if (!host.empty()) requ.headers.emplace_back("Host", host);
  // Must come after the fields are filled, as the keys are made from them.
  requ.make_keys();
  return requ;
}

}  // namespace

std::string shared_key(const std::string& method, const std::string& uri, const std::string& host) {
  return request_of(method, uri, host).shared_md5;
}

std::string memory_key(const std::string& method, const std::string& uri, const std::string& host) {
  return http::memory_cache_key(request_of(method, uri, host));
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Keeps a missing file apart from an empty one, which gives "".
  if (!in) return "(missing)";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> folder_names(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::wstring wide(const std::string& utf8) { return orvia::multibyte_to_wstring(utf8, orvia::kCodePageUtf8); }

}  // namespace http_test
