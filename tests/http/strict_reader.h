// A strict reader of one HTTP/1.1 message, written straight from RFC 9112
// (sections 2.2, 3, 4, 5, 6 and 7) and independent of the proxy's parser
// machines: the tests and the fuzz target hold what the machines forward
// against it. It takes no liberties: no empty line before the start line,
// CRLF only, field names that are tokens right before their colon, no line
// folding, no control bytes but tab in field values, framing headers that
// agree, chunk lines of hexadecimal digits and well-formed extensions.
//
// The one leniency: a status line may end right after its code (some
// servers send no blank there, and the proxy passes such lines on).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace http_test {

struct strict_message {
  enum verdict_t { complete, incomplete, invalid };
  verdict_t verdict = incomplete;
  std::size_t length = 0;                                   // bytes of the message, when complete
  std::string method, target, version;                      // request line
  int status = 0;                                           // final status (response)
  std::vector<std::pair<std::string, std::string>> fields;  // names as sent, values without blanks around
  std::string body;                                         // the body (de-chunked), as far as it was read
  std::string why;                                          // what made it invalid
  // The first value of a field named `name`, any case; "" when none.
  std::string field(const std::string& name) const;
};

// Reads one request from the start of `bytes`. An HTTP/1.1 request must
// carry exactly one Host field line, an HTTP/1.0 one at most one.
strict_message read_strict_request(const std::string& bytes);

// Reads one response, interim ones (1xx but 101) first, to a request of
// `method`. `closed`: the sender closed after `bytes`, so a body that runs
// to the close is complete.
strict_message read_strict_response(const std::string& bytes, const std::string& method, bool closed);

}  // namespace http_test
