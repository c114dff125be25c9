#include "http/response.h"

#include <strings.h>

#include <boost/algorithm/string/trim.hpp>

namespace http {

response::response() : content_length_cache(-2), status(0), framed_cleanly(false) {}

int response::content_length() {
  if (content_length_cache != -2) return content_length_cache;
  content_length_cache = -1;
  if ((status >= 100 && status <= 199) || status == 204 || status == 304) {
    content_length_cache = 0;
    return 0;
  }
  const std::string value = get_header("content-length");
  if (!value.empty()) content_length_cache = parse_content_length(value);
  return content_length_cache;
}

void response::clear_head() {
  content_length_cache = -2;
  version.clear();
  status = 0;
  message.clear();
  headers.clear();
  framed_cleanly = false;
}

bool unambiguous_framing(const header_list& headers) {
  int codings = 0;
  bool chunked = false;
  std::string length;
  bool lengths = false;
  for (const auto& header : headers) {
    if (::strcasecmp(header.first.c_str(), "Transfer-Encoding") == 0) {
      ++codings;
      chunked = header.second == "chunked";
    } else if (::strcasecmp(header.first.c_str(), "Content-Length") == 0) {
      std::size_t start = 0;
      while (start <= header.second.size()) {
        std::size_t end = header.second.find(',', start);
        if (end == std::string::npos) end = header.second.size();
        const std::string value = boost::algorithm::trim_copy(header.second.substr(start, end - start));
        if (lengths && value != length) return false;
        length = value;
        lengths = true;
        start = end + 1;
      }
    }
  }
  if (codings == 0) return true;
  return codings == 1 && chunked && !lengths;
}

}  // namespace http
