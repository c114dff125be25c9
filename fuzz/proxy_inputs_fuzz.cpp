// The proxy's readers of outside input beyond the parser machines: the
// split of a Host header or a URL's host into name and port, the
// capture strategy's file name for a request target, and its gzip step over
// a captured reply body.
//
// Input layout: byte 0 picks the reader (0: Host split, 1: file name,
// 2: gzip), the rest is its input. A host split gives a port from 1 to 65535
// or leaves it, and a name of safe bytes no longer than the input; a file
// name is short and of safe bytes only; the gzip step stays within its
// output cap (or throws Boost.Iostreams' error).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "http/qq_fram_catch.h"
#include "http/url_utls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      std::string name;
      int port = 80;
      const bool ok = http::split_authority(input, name, port);
      if (port < 1 || port > 65535) std::abort();
      if (!ok && (port != 80 || !name.empty())) std::abort();
      if (name.size() > input.size()) std::abort();
      for (char c : name) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == '@' || c == '/' || c == '[') std::abort();
      }
      break;
    }
    case 1: {
      const std::string name = http::qq_fram_catch::file_name_for(input);
      if (name.size() > http::qq_fram_catch::kMaxNameBytes) std::abort();
      for (char c : name) {
        if (c == '/' || c == '\\' || c == '.' || c == '\0' || static_cast<unsigned char>(c) >= 0x80) std::abort();
      }
      break;
    }
    default:
      try {
        if (http::qq_fram_catch::gunzip(input.data(), input.size()).size() > http::qq_fram_catch::kMaxInflated)
          std::abort();
      } catch (const std::exception&) {
      }
  }
  return 0;
}
