/*
 * Works on a request head once it is parsed: judges it, settles its Host, digests it into cache
 * keys and writes it out for the upstream. The order matters: head_fault comes first,
 * host_from_target may then change the headers, and make_keys and write_head read the result. The
 * length is cached at first use, so the headers must be settled by then. The via pseudonym ties
 * two steps together, as write_head adds it and head_fault looks for it.
 */
#include "http/request.h"

#include <strings.h>

#include "common/md5.h"
#include "http/url_utls.h"
#include "platform/random_token.h"

namespace http {

// -2 can never be a real answer, since content_length gives 0 or more.
request::request() : content_length_cache(-2) {}

const std::string& via_pseudonym() {
  // Built on the first call and kept, so the name written into one request is the name searched
  // for in the next.
  static const std::string pseudonym = "seer-" + platform::random_token(8);
  return pseudonym;
}

void request::make_keys() {
  std::string text = method + uri + get_header("host");
  orvia::md5 digest;
  digest.update_string(text);
  // Taken before the cookie is added. The text then grows by the cookie, so a request without one
  // puts the same text into both digests.
  shared_md5 = digest.to_string();
  text += get_header("cookie");
  digest.reset();
  digest.update_string(text);
  md5 = digest.to_string();
}

std::string request::write_head() const {
  std::string target;
  // A target with no path to cut, such as "*", goes out as it came.
  if (!absolute_uri_to_path(uri, target)) target = uri;
  std::string head;
  // 64 bytes a line is only an estimate; a longer head makes the string grow.
  head.reserve(method.size() + target.size() + version.size() + 64 * (headers.size() + 2));
  head.append(method).append(" ").append(target).append(" ").append(version).append("\r\n");
  for (const auto& header : headers) {
    // The proxy's own credentials go no further.
    if (::strcasecmp(header.first.c_str(), "proxy-authorization") == 0) continue;
    const bool proxy_connection = ::strcasecmp(header.first.c_str(), "proxy-connection") == 0;
    head.append(proxy_connection ? std::string("Connection") : header.first);
    head.append(": ").append(header.second).append("\r\n");
  }
  // After every Via line the request came with: the protocol as received
  // ("HTTP/1.1" gives "1.1") and this proxy's pseudonym.
  const std::size_t protocol = version.compare(0, 5, "HTTP/") == 0 ? 5 : 0;
  // The offset 5 cannot lie past the end of version, because the comparison matches only when
  // those five characters are there.
  head.append("Via: ").append(version, protocol, std::string::npos).append(" ").append(via_pseudonym()).append("\r\n");
  head.append("\r\n");
  return head;
}

void request::host_from_target() {
  const std::string url_host = url_authority(uri);
  if (url_host.empty()) return;
  for (auto& header : headers) {
    if (::strcasecmp(header.first.c_str(), "Host") == 0) {
      // Changing the first Host is enough, as head_fault refuses a head with two.
      header.second = url_host;
      return;
    }
  }
  headers.insert(headers.begin(), std::make_pair(std::string("Host"), url_host));
}

int request::content_length() {
  if (content_length_cache != -2) return content_length_cache;
  content_length_cache = 0;
  const int length = list_content_length(headers);
  if (length != -1) content_length_cache = length;
  return content_length_cache;
}

const char* request::head_fault() const {
  // This proxy's own Via entry: the request has come round to it again.
  for (const auto& header : headers) {
    // A search within the value, so the entry is also found in a list that several proxies have
    // joined into one line.
    if (::strcasecmp(header.first.c_str(), "Via") == 0 && header.second.find(via_pseudonym()) != std::string::npos) {
      return "the request has passed through this proxy already";
    }
  }
  // The target: a path, an http URL with a host, or "*" for OPTIONS (RFC
  // 9112 3.2; CONNECT never comes here, see requ_walle.h).
  std::string host;
  int port = 80;
  const std::string url_host = url_authority(uri);
  if (!url_host.empty()) {
    // Only the verdict counts here; host and port are scratch and are not read afterwards.
    if (!split_authority(url_host, host, port)) return "the URL's host is not a host and port";
  } else if (uri == "*") {
    if (method != "OPTIONS") return "target * outside OPTIONS";
  } else if (uri.empty() || uri[0] != '/') {
    return "target is neither a path nor an http URL";
  }
  const int hosts = count_headers(headers, "Host");
  if (hosts > 1) return "more than one Host line";
  if (hosts == 0 && version != "HTTP/1.0") return "no Host line";
  const std::string host_value = get_header("Host");
  if (!host_value.empty() && !split_authority(host_value, host, port)) return "Host is not a host and port";
  // Catches what the count lets through: "GET /x" in HTTP/1.0 without Host, or a Host line with an
  // empty value. An absolute URL passes, since host_from_target fills the Host from it.
  if (url_host.empty() && host_value.empty()) return "no host to send the request to";
  if (connection_names_framing(headers)) return "Connection names a framing or routing field";
  const transfer_coding coding = final_transfer_coding(headers);
  if (coding != transfer_coding::absent) {
    if (version == "HTTP/1.0") return "Transfer-Encoding in an HTTP/1.0 request";
    if (count_headers(headers, "Content-Length") > 0) return "Content-Length with Transfer-Encoding";
    if (coding != transfer_coding::chunked) return "transfer coding does not end in chunked";
  }
  return nullptr;
}

std::string request::target_host() const {
  const std::string url_host = url_authority(uri);
  if (!url_host.empty()) return url_host;
  return get_header("Host");
}

}  // namespace http
