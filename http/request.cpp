#include "http/request.h"

#include <strings.h>

#include "common/md5.h"
#include "http/url_utls.h"

namespace http {

request::request() : content_length_cache(-2) {}

void request::make_keys() {
  std::string text = method + uri + get_header("host");
  orvia::md5 digest;
  digest.update_string(text);
  shared_md5 = digest.to_string();
  text += get_header("cookie");
  digest.reset();
  digest.update_string(text);
  md5 = digest.to_string();
}

std::string request::write_head() const {
  std::string target;
  if (!absolute_uri_to_path(uri, target)) target = uri;
  std::string head;
  head.reserve(method.size() + target.size() + version.size() + 64 * (headers.size() + 1));
  head.append(method).append(" ").append(target).append(" ").append(version).append("\r\n");
  for (const auto& header : headers) {
    const bool proxy_connection = ::strcasecmp(header.first.c_str(), "proxy-connection") == 0;
    head.append(proxy_connection ? std::string("Connection") : header.first);
    head.append(": ").append(header.second).append("\r\n");
  }
  head.append("\r\n");
  return head;
}

int request::content_length() {
  if (content_length_cache != -2) return content_length_cache;
  content_length_cache = 0;
  const std::string value = get_header("content-length");
  if (!value.empty()) content_length_cache = parse_content_length(value);
  return content_length_cache;
}

}  // namespace http
