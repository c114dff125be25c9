// What the cache tests share: a private cache folder, the key a request is
// filed under, and whole-file reads.
#pragma once

#include <string>
#include <vector>

namespace http_test {

// A fresh, empty folder under the test's private home, named after `name`.
std::string fresh_folder(const std::string& name);
// The shared digest of a request of `uri` with Host `host`: the name of its
// file cache entry.
std::string shared_key(const std::string& method, const std::string& uri, const std::string& host);
// The key its reply is kept under in memory (http::memory_cache_key).
std::string memory_key(const std::string& method, const std::string& uri, const std::string& host);
// The whole file; "(missing)" when it cannot be opened.
std::string file_text(const std::string& path);
bool file_exists(const std::string& path);
// The names in a folder, sorted; empty when it does not exist.
std::vector<std::string> folder_names(const std::string& path);
std::wstring wide(const std::string& utf8);

}  // namespace http_test
