#include "cloud/url_privacy.h"

namespace orvia {
namespace {

bool is_password_name(const std::string& name) { return name == "password" || name == "newpassword"; }

// Calls fn(name_begin, name_end, value_begin, value_end) for each query
// parameter. The cloud client encodes every value with url_encode, so "&" and
// "=" inside a value cannot split it.
template <class Fn>
void for_each_parameter(const std::string& url, Fn fn) {
  const auto question = url.find('?');
  if (question == std::string::npos) return;
  std::size_t start = question + 1;
  while (start <= url.size()) {
    std::size_t end = url.find('&', start);
    if (end == std::string::npos) end = url.size();
    std::size_t equals = url.find('=', start);
    if (equals == std::string::npos || equals > end) equals = end;
    fn(start, equals, equals == end ? end : equals + 1, end);
    start = end + 1;
  }
}

}  // namespace

bool url_carries_password(const std::string& url) {
  bool found = false;
  for_each_parameter(url, [&](std::size_t nb, std::size_t ne, std::size_t, std::size_t) {
    found = found || is_password_name(url.substr(nb, ne - nb));
  });
  return found;
}

std::string url_without_passwords(const std::string& url) {
  std::string kept;
  std::size_t copied = 0;
  for_each_parameter(url, [&](std::size_t nb, std::size_t ne, std::size_t vb, std::size_t ve) {
    if (!is_password_name(url.substr(nb, ne - nb))) return;
    kept.append(url, copied, vb - copied);
    copied = ve;
  });
  kept.append(url, copied, std::string::npos);
  return kept;
}

}  // namespace orvia
