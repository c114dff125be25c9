#include "browser/game_text.h"

#include <boost/regex.hpp>
#include <json/value.h>

#include "browser/json_utls.h"

namespace orvia {
namespace {

// The next candidate object at or after `from`: [start of "{", end past
// "}"); false when no complete one is left.
bool next_json_object(const std::string& text, std::size_t& from, std::string& object) {
  const std::size_t open = text.find('{', from);
  if (open == std::string::npos) return false;
  const std::size_t close = text.find('}', open + 1);
  if (close == std::string::npos) return false;
  object.assign(text, open, close + 1 - open);
  from = close + 1;
  return true;
}

}  // namespace

std::string body_text(const boost::shared_ptr<http::fix_buf_t>& body) {
  return body ? std::string(body->data(), body->size()) : std::string();
}

std::string regex_first_group(const char* begin, const char* end, const std::string& pattern) {
  const boost::regex expression(pattern);
  boost::cmatch match;
  if (!boost::regex_search(begin, end, match, expression) || match.size() < 2 || !match[1].matched) return {};
  return match[1].str();
}

std::string regex_first_group(const std::string& text, const std::string& pattern) {
  return regex_first_group(text.data(), text.data() + text.size(), pattern);
}

std::string query_param(const boost::shared_ptr<http::request>& requ, const std::string& key) {
  const std::string pattern = key + "=([a-zA-Z0-9_]+)";
  std::string value = regex_first_group(requ->uri, pattern);
  if (value.empty() && requ->body) {
    // The body is searched where it lies, without a copy.
    value = regex_first_group(requ->body->data(), requ->body->data() + requ->body->size(), pattern);
  }
  return value;
}

std::int64_t query_param_int64(const boost::shared_ptr<http::request>& requ, const std::string& key) {
  // The value holds letters, digits and underscores only: json_to_int64
  // reads its leading number as strtoll does.
  return json_to_int64(Json::Value(query_param(requ, key)));
}

void repair_json_array(std::string& text) {
  Json::Value whole;
  if (parse_json_text(text, whole)) return;
  const std::size_t array = text.find("[{");
  if (array == std::string::npos) return;
  std::string repaired = "[";
  bool first = true;
  std::size_t from = array;
  std::string object;
  while (next_json_object(text, from, object)) {
    Json::Value one;
    if (!parse_json_text(object, one)) continue;
    if (!first) repaired += ',';
    repaired += object;
    first = false;
  }
  repaired += ']';
  text.swap(repaired);
}

}  // namespace orvia
