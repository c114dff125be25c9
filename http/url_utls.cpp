/*
 * Cuts request targets and host text apart by position, copying pieces out and keeping nothing
 * between calls. The scheme check and the slash check gate url_authority, whose result
 * absolute_uri_to_path uses to find where the path begins. split_authority works alone on text
 * already cut down to host and port.
 */
#include "http/url_utls.h"

#include <cctype>
#include <cstring>

namespace http {

namespace {

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool is_http_url(const std::string& text) {
  const std::size_t colon = text.find(':');
  // "https" has five letters, so a colon past index 5 cannot end either scheme.
  if (colon == std::string::npos || colon > 5) return false;
  const std::string scheme = lower_text(text.substr(0, colon));
  return scheme == "http" || scheme == "https";
}

bool has_authority_slashes(const std::string& text) {
  for (std::size_t i = 0; i <= 5 && i < text.size(); ++i) {
    // At the last character i + 1 equals the size, which compare accepts as an empty range.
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
  const std::string authority = url_authority(uri);
  if (authority.empty()) {
    out = url_path(uri);
    return !out.empty();
  }
  // The path starts right after the authority; a '/' further on belongs
  // to the query. Without a path the URL goes on as it came.
  const std::string rest = uri.substr(uri.find(':') + 3 + authority.size());
  if (rest.empty() || rest[0] != '/') return false;
  out = rest;
  return true;
}

std::string url_authority(const std::string& text) {
  if (!is_http_url(text) || !has_authority_slashes(text)) return std::string();
  const std::size_t from = text.find(':') + 3;
  // The slash check also accepts a later colon: "http:://x" passes it at index 5, but the first
  // colon is at 4.
  if (text.compare(from - 2, 2, "//") != 0) return std::string();
  const std::size_t to = text.find_first_of("/?#", from);
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

bool split_authority(const std::string& text, std::string& host, int& port) {
  std::size_t host_end;
  std::string name;
  if (!text.empty() && text[0] == '[') {
    host_end = text.find(']');
    if (host_end == std::string::npos || host_end == 1) return false;
    for (std::size_t i = 1; i < host_end; ++i) {
      const char c = text[i];
      if (!is_hex_digit(c) && c != ':' && c != '.') return false;
    }
    name = text.substr(1, host_end - 1);
    ++host_end;
  } else {
    host_end = text.find(':');
    if (host_end == std::string::npos) host_end = text.size();
    name = text.substr(0, host_end);
    if (name.empty()) return false;
    for (char c : name) {
      // strchr also matches the terminating 0, so a NUL byte has to be refused separately.
      if (!is_ascii_alnum(c) && (c == 0 || std::strchr("-._~%!$&'()*+,;=", c) == nullptr)) return false;
    }
  }
  int value = -1;
  if (host_end < text.size()) {
    if (text[host_end] != ':') return false;
    const std::size_t digits = text.size() - host_end - 1;
    if (digits > 0) {
      // Five digits keep value at 99999 or less, so it cannot overflow; "000080" is refused.
      if (digits > 5) return false;
      value = 0;
      for (std::size_t i = host_end + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
      }
      if (value < 1 || value > 65535) return false;
    }
  }
  // Outputs are written only after every check has passed.
  host = name;
  if (value != -1) port = value;
  return true;
}

std::string lower_text(const std::string& text) {
  std::string lower(text);
  // tolower is undefined for negative values other than EOF, hence the unsigned char cast.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace http
