#include "http/response.h"

namespace http {

response::response() : content_length_cache(-2), status(0) {}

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
}

}  // namespace http
