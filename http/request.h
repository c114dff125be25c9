// One client request as the proxy sees it: filled by the request machine
// (requ_walle.h), read by the caches, the interceptor, the capture strategies
// and the upstream resolver. All text is narrow, bytes as received. Held by
// boost::shared_ptr; used on the proxy's I/O thread only.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include "http/fix_buf.h"
#include "http/headers.h"

namespace http {

class request {
 public:
  request();

  // Builds the two digests (cache keys) from the head; called once by the
  // request machine when the head is complete:
  //   shared_md5 = MD5(method + uri + Host)            the same for every user
  //   md5        = MD5(method + uri + Host + Cookie)   per user
  void make_keys();

  // The head to send upstream: the target cut to its path when the uri is an
  // absolute URL with a path, "Proxy-Connection" written as "Connection",
  // "Proxy-Authorization" (meant for the proxy) left out, every other
  // header as received, then this proxy's Via entry
  // ("Via: 1.1 " and via_pseudonym()), ending with an empty line.
  std::string write_head() const;

  // A request whose target is an absolute URL names its server there: the
  // URL's host becomes the value of its Host header, which is added first
  // when there is none (RFC 9112 3.2.2), so that everything that reads the
  // Host (keys, caches, interceptor, capture) sees where it goes. Called by
  // the request machine once the head is judged sound.
  void host_from_target();

  // The body length from Content-Length, 0 without one; computed once.
  // Throws boost::bad_lexical_cast unless every Content-Length value is the
  // same decimal number from 0 to INT_MAX.
  int content_length();

  // True when the last transfer coding is chunked (headers.h).
  bool is_chunked() const { return final_transfer_coding(headers) == transfer_coding::chunked; }

  // What keeps the parsed head from being framed and sent on, as a short
  // text; null when nothing does. Looks at the Via lines (this proxy's
  // own entry: the request loops), the target's form, the Host
  // lines (one at most; one in HTTP/1.1; a host and port in it), the
  // Connection options (none naming a framing or routing field, headers.h)
  // and the framing headers (a transfer coding that ends in chunked, in
  // HTTP/1.1, without Content-Length). The Content-Length value itself is
  // content_length's to judge.
  const char* head_fault() const;

  // Where the request goes, "host[:port]": the authority of an absolute
  // URL target, else the Host header.
  std::string target_host() const;

  // The value of the first header named `name` ignoring case; "" when none.
  std::string get_header(const std::string& name) const { return find_header(headers, name); }

  int content_length_cache;  // -2 until content_length() has run
  std::string method;        // first token of the request line
  std::string uri;           // second token: absolute form or path form
  std::string version;       // rest of the request line
  std::string md5;           // 32 lower-case hex digits; empty until the head is complete
  std::string shared_md5;    // likewise
  header_list headers;
  boost::shared_ptr<fix_buf_t> body;  // captured body; empty unless captured
};

// What this process's proxy calls itself in the Via entries it adds (RFC
// 9110 7.6.3): "seer-" and 16 random hex digits, made once per process,
// so that a request that has already passed through it is known again
// whatever address it was sent to.
const std::string& via_pseudonym();

}  // namespace http
