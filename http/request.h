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
  // every other header as received, ending with an empty line.
  std::string write_head() const;

  // The body length from Content-Length, 0 without one; computed once.
  // Throws boost::bad_lexical_cast for a value that is not a decimal number
  // from 0 to INT_MAX.
  int content_length();

  // True when the body comes with chunked transfer coding (the value of
  // Transfer-Encoding is exactly "chunked").
  bool is_chunked() const { return is_chunked_coding(headers); }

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

}  // namespace http
