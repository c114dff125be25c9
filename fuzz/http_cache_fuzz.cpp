// The cache layers' readers of outside input: the Host header that names a
// cache folder, the status line of a stored entry, and the response and
// request headers the strategies judge.
//
// Input layout: byte 0 picks the reader (0: host folder, 1: stored entry's
// status, 2: headers), the rest is its input. For 2 the input is header
// lines "name:value" separated by '\n'; a line starting with '>' is a request
// header, and the first line's first byte (mod 4) picks the status (200,
// 304, 404, 206), its second byte (mod 3) the method (GET, HEAD, POST). A
// host folder is one path component inside the cache folder; an exchange
// with Set-Cookie or Authorization is never stored, nor one whose request
// is not a GET or HEAD without a body, nor a reply whose head frames it
// more than one way.
#include <strings.h>

#include <boost/make_shared.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "http/cache_stg.h"
#include "http/file_cache.h"
#include "http/mem_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      const std::string folder = http::cache_host_folder(input);
      if (folder.size() > 128 || folder.size() > input.size()) std::abort();
      if (!folder.empty() && folder[0] == '.') std::abort();
      for (char c : folder) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '-' || c == '_';
        if (!plain) std::abort();
      }
      break;
    }
    case 1: {
      const std::vector<char> bytes(input.begin(), input.end());
      for (int status : {200, 304, 404}) (void)http::entry_has_status(bytes, status);
      break;
    }
    default: {
      auto requ = boost::make_shared<http::request>();
      auto resp = boost::make_shared<http::response>();
      const int statuses[] = {200, 304, 404, 206};
      resp->status = statuses[input.empty() ? 0 : static_cast<unsigned char>(input[0]) % 4];
      const char* methods[] = {"GET", "HEAD", "POST"};
      requ->method = methods[input.size() < 2 ? 0 : static_cast<unsigned char>(input[1]) % 3];
      bool personal = false;
      bool has_body = false;
      std::size_t start = 0;
      while (start < input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        std::string line = input.substr(start, end - start);
        start = end + 1;
        const bool to_request = !line.empty() && line[0] == '>';
        if (to_request) line.erase(0, 1);
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = line.substr(0, colon);
        const std::string value = line.substr(colon + 1);
        if (to_request) {
          requ->headers.emplace_back(name, value);
          if (::strcasecmp(name.c_str(), "Authorization") == 0) personal = true;
          if (::strcasecmp(name.c_str(), "Transfer-Encoding") == 0) has_body = true;
          if (::strcasecmp(name.c_str(), "Content-Length") == 0 && value.find_first_not_of("0 \t") != std::string::npos)
            has_body = true;
        } else {
          resp->headers.emplace_back(name, value);
          if (::strcasecmp(name.c_str(), "Set-Cookie") == 0) personal = true;
        }
      }
      // As the response machine judges the head it read.
      resp->framed_cleanly = http::unambiguous_framing(resp->headers);
      http::short_cache_stg memory(requ, resp);
      http::normal_cache_stg files(requ, resp);
      const bool stored = memory.need_store() || files.need_store();
      if (personal && stored) std::abort();
      if (stored && (requ->method == "POST" || has_body || !resp->framed_cleanly)) std::abort();
      if (requ->method == "POST" && (memory.need_use() || files.need_use())) std::abort();
      (void)http::static_content_type(resp->get_header("Content-Type"));
      break;
    }
  }
  return 0;
}
