/*
 * Judges from the request and response heads whether a reply may be stored, under which key, and
 * whether a host is intercepted. Both need_store methods test the status first, then leave the
 * common conditions to storable_exchange. They read resp directly, as cache_key and need_use read
 * requ, so those heads must be set before the calls.
 */
#include "http/cache_stg.h"

#include <strings.h>

#include <boost/algorithm/string/trim.hpp>
#include <cctype>

#include "http/url_utls.h"
#include "platform/context/xlogger.h"
#include "platform/settings.h"

namespace http {

namespace {

bool has_header(const header_list& headers, const char* name) {
  for (const auto& header : headers) {
    if (::strcasecmp(header.first.c_str(), name) == 0) return true;
  }
  return false;
}

// True when a Cache-Control value holds the directive private or no-store
// (a directive is the text before '=' of a comma-separated piece).
bool forbids_shared_copy(const std::string& value) {
  // For "max-age=60, Private=x" the pieces become "max-age" and, once trimmed, "Private", which
  // matches in any case. After the last piece start is size + 1, which ends the loop.
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t end = value.find(',', start);
    if (end == std::string::npos) end = value.size();
    std::string directive = value.substr(start, end - start);
    const std::size_t equals = directive.find('=');
    if (equals != std::string::npos) directive.resize(equals);
    boost::algorithm::trim(directive);
    if (::strcasecmp(directive.c_str(), "private") == 0 || ::strcasecmp(directive.c_str(), "no-store") == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}


bool starts_with_upper(const std::string& value, const char* prefix) {
  std::size_t i = 0;
  for (; prefix[i] != 0; ++i) {
    if (i >= value.size()) return false;
    if (std::toupper(static_cast<unsigned char>(value[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

}  // namespace

// Without a response only the request is judged. The loop looks at every header line, since
// Cache-Control may occur more than once.
bool http_stg_base::private_exchange() const {
  if (requ && has_header(requ->headers, "Authorization")) return true;
  if (!resp) return false;
  for (const auto& header : resp->headers) {
    if (::strcasecmp(header.first.c_str(), "Set-Cookie") == 0) return true;
    if (::strcasecmp(header.first.c_str(), "Cache-Control") == 0 && forbids_shared_copy(header.second)) return true;
  }
  return false;
}

bool http_stg_base::cacheable_request() const {
  if (!requ || (requ->method != "GET" && requ->method != "HEAD")) return false;
  for (const auto& header : requ->headers) {
    if (::strcasecmp(header.first.c_str(), "Transfer-Encoding") == 0) return false;
    // A length of "0" or blanks counts as no body; "10" is refused for its 1. Keys from
    // memory_cache_key do not cover a body, so requests differing only there would share an entry.
    if (::strcasecmp(header.first.c_str(), "Content-Length") == 0 &&
        header.second.find_first_not_of("0 \t") != std::string::npos) {
      return false;
    }
  }
  return true;
}

bool http_stg_base::storable_exchange() const {
  return resp && resp->framed_cleanly && cacheable_request() && !private_exchange();
}

bool short_cache_stg::need_store() { return (resp->status == 304 || resp->status == 404) && storable_exchange(); }

void short_cache_stg::cache_key(std::string& key, std::string& host) {
  // The key is built once and kept; it holds at least two spaces, so empty can only mean not built
  // yet.
  if (key_.empty()) key_ = memory_cache_key(*requ);
  key = key_;
  host = requ->get_header("HOST");
  xlogger_holder* log = log_ins(log_def::fps_log);
  XLOG_DBG(log) << "requ uri : " << requ->uri;
  XLOG_DBG(log) << "requ md5 : " << requ->shared_md5;
  XLOG_DBG(log) << "memory key : " << key;
}

bool normal_cache_stg::need_store() {
  return resp->status == 200 && static_content_type(resp->get_header("Content-Type")) && storable_exchange();
}

void normal_cache_stg::cache_key(std::string& key, std::string& host) {
  key = requ->shared_md5;
  host = requ->get_header("HOST");
  xlogger_holder* log = log_ins(log_def::fps_log);
  XLOG_DBG(log) << "requ uri : " << requ->uri;
  XLOG_DBG(log) << "requ md5 : " << key;
}

bool intercept_stg::need_use() {
  // The setting is read afresh for every exchange; the list is split again
  // only when its text changed since this thread last split it.
  thread_local std::string last_list;
  thread_local std::vector<std::string> fragments;
  std::string list = platform::setting("intercept_hosts");
  // Both thread-local values start empty and so agree. The split must come before the move, which
  // gives the text away.
  if (list != last_list) {
    fragments = split_fragments(list);
    last_list = std::move(list);
  }
  return host_is_blocked(requ->get_header("HOST"), fragments);
}

// Puts equivalent spellings of a host under one key: for GET and the target /a, the hosts
// example.com and example.com:80 both give "GET /a example.com", while port 8080 adds ":8080".
// Method and target keep their case.
std::string memory_cache_key(const request& requ) {
  std::string target;
  if (!absolute_uri_to_path(requ.uri, target)) target = requ.uri;
  const std::string host_value = requ.get_header("Host");
  std::string name;
  int port = 80;
  std::string key;
  key.reserve(requ.method.size() + target.size() + host_value.size() + 2);
  key.append(requ.method).append(" ").append(target).append(" ");
  if (!split_authority(host_value, name, port)) {
    // Not a host and port (the request machine refuses such a head): the
    // value itself.
    key.append(lower_text(host_value));
    return key;
  }
  // The split name carries no brackets, so they are put back: "[::1]:8080" keeps the port apart
  // from the address.
  const bool ipv6 = name.find(':') != std::string::npos;
  if (ipv6) key.append("[");
  key.append(lower_text(name));
  if (ipv6) key.append("]");
  if (port != 80) key.append(":").append(std::to_string(port));
  return key;
}

// Only the beginning is compared, ignoring case, so "image/png" and "application/xml;
// charset=utf-8" both pass. A missing type does not.
bool static_content_type(const std::string& content_type) {
  const std::string value = boost::algorithm::trim_copy(content_type);
  for (const char* prefix : {"image", "application/x-javascript", "application/xml", "application/x-shockwave-flash"}) {
    if (starts_with_upper(value, prefix)) return true;
  }
  return false;
}

std::vector<std::string> split_fragments(const std::string& list) {
  std::vector<std::string> fragments;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    // Empty pieces are dropped: "a;;b;" gives "a" and "b". Blanks are kept as part of a fragment.
    if (end > start) fragments.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return fragments;
}

bool host_is_blocked(const std::string& host, const std::vector<std::string>& fragments) {
  for (const auto& fragment : fragments) {
    // A fragment matches anywhere in the Host value, with exact case. An empty one would be found
    // in every host, hence the test.
    if (!fragment.empty() && host.find(fragment) != std::string::npos) return true;
  }
  return false;
}

}  // namespace http
