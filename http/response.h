// One response as the proxy passes it to the client: filled by the response
// machine (resp_walle.h), read by the caches and the capture strategies.
// All text is narrow, bytes as received. Held by boost::shared_ptr; used on
// the proxy's I/O thread only.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include "http/fix_buf.h"
#include "http/headers.h"

namespace http {

class response {
 public:
  response();

  // True when the last transfer coding is chunked (headers.h).
  bool is_chunked() const { return final_transfer_coding(headers) == transfer_coding::chunked; }

  // The body length, computed once: 0 for the statuses that never carry a
  // body (1xx, 204, 304); -1 when a transfer coding frames it (chunked, or
  // another one, which runs until the upstream closes); otherwise the
  // Content-Length, or -1 without one. Throws boost::bad_lexical_cast
  // unless every Content-Length value is the same decimal number from 0 to
  // INT_MAX.
  int content_length();

  // What keeps a response with a body from being framed (RFC 9112 6.1,
  // 6.3), as a short text; null when nothing does, and for the statuses
  // without a body. The Content-Length value itself is content_length's
  // to judge.
  const char* framing_fault() const;

  // The value of the first header named `name` ignoring case; "" when none.
  std::string get_header(const std::string& name) const { return find_header(headers, name); }

  // Forgets the head of an interim (1xx) response, so that the final one
  // can be read into the same record. The captured body stays.
  void clear_head();

  int content_length_cache;  // -2 until content_length() has run
  std::string version;       // first token of the status line
  int status;                // second token; set when the status line is read
  std::string message;       // reason phrase, possibly empty
  header_list headers;
  boost::shared_ptr<fix_buf_t> body;  // captured body; empty unless captured
  // Whether the caches may keep this reply as far as its framing goes:
  // false at construction and after clear_head; the response machine sets
  // it once it has chosen how the final response's body is read, true only
  // when the head left no doubt about where the message ends (no two
  // different lengths, no length beside a transfer coding, no coding the
  // machine does not read). A machine that reads a reply despite a conflict
  // leaves it false. The caches store nothing while it is false.
  bool framed_cleanly;
};

// True when `headers` frame a response's body one way only: no
// Transfer-Encoding but at most one distinct Content-Length value (over
// repeated headers and comma lists), or one Transfer-Encoding that is
// exactly "chunked" and no Content-Length.
bool unambiguous_framing(const header_list& headers);

}  // namespace http
