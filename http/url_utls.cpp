#include "http/url_utls.h"

#include <cctype>

namespace http {

bool is_http_url(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon > 5) return false;
  const std::string scheme = lower_text(text.substr(0, colon));
  return scheme == "http" || scheme == "https";
}

bool has_authority_slashes(const std::string& text) {
  for (std::size_t i = 0; i <= 5 && i < text.size(); ++i) {
    if (text[i] == ':' && text.compare(i + 1, 2, "//") == 0) return true;
  }
  return false;
}

std::string url_path(const std::string& text) {
  std::size_t at = std::string::npos;
  for (int slash = 0; slash < 3; ++slash) {
    at = text.find('/', at == std::string::npos ? 0 : at + 1);
    if (at == std::string::npos) return std::string();
  }
  return text.substr(at);
}

bool absolute_uri_to_path(const std::string& uri, std::string& out) {
  if (uri.empty() || !is_http_url(uri) || !has_authority_slashes(uri)) return false;
  out = url_path(uri);
  return !out.empty();
}

std::string lower_text(const std::string& text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace http
