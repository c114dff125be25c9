// The proxy's own error codes, in the category named "http error".
#pragma once

#include <boost/system/error_code.hpp>

namespace http {

enum http_errc {
  empty_data = 1,     // "empty data": a read brought nothing where bytes were due
  timeout = 2,        // "timeout": the connection manager's sweep closed an idle exchange
  parse_failed = 4,   // "parse error": the message broke the protocol; the machine stopped
  head_too_long = 5,  // "head too long": unforwarded input filled the machine's buffer
  refused_target = 6, // "refused target": the proxy itself, or a port outside 1 to 65535
  stalled = 7,        // "stalled": no state of a machine took its event
  not_carried = 8,    // "method not carried": a request the proxy does not pass on (CONNECT)
};

class http_error : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "http error"; }
  // The texts above; "unknow error" for any other value.
  std::string message(int value) const override;
};

// The one category object.
const http_error& http_category();

inline boost::system::error_code make_http_error(http_errc value) {
  return boost::system::error_code(value, http_category());
}

}  // namespace http
