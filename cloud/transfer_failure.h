// Why a transfer to a server failed, as the accessor saw it: the address it
// tried and the reason (libcurl's code and words, or the HTTP status). The
// accessors fill it into their outcome (acs_result::failure); the cloud
// services attach it to the nimbra_err they raise (tag_transfer_failure),
// so that whoever tells the user can name both instead of guessing.
// A plain value; copies are independent.
#pragma once

#include <boost/exception/info.hpp>
#include <exception>
#include <string>

namespace orvia {

struct __attribute__((visibility("default"))) transfer_failure {
  enum kind_t {
    none,              // nothing failed
    refused,           // the server refused the connection
    timed_out,         // connecting or the transfer took longer than allowed
    name_not_found,    // the host name could not be resolved
    unreachable,       // no route to the server
    tls,               // the TLS handshake or the certificate failed
    http_status,       // the server answered with a status other than 200
    unexpected_reply,  // the server answered 200 with a reply the caller cannot take
    stopped,           // the transfer was ended on purpose (cancel, program stopping)
    other,             // any other failure; `detail` says which
  };

  std::string address;  // the URL tried, without its query (no parameter, no password)
  kind_t kind = none;
  int code = 0;         // libcurl's code; the HTTP status for http_status
  std::string detail;   // libcurl's own words, or what was wrong with the reply

  // One line in English: "connection refused (curl 7: Failed to connect to
  // 127.0.0.1 port 9 after 0 ms: Couldn't connect to server)", "HTTP status
  // 503", "unexpected reply (5 bytes, not the expected answer)".
  std::string reason() const;
  // address + ": " + reason(); reason() alone without an address.
  std::string describe() const;

  // The kind of a libcurl failure: its code and the system's error number
  // of the connection attempt (CURLINFO_OS_ERRNO; 0 when none).
  static kind_t kind_of_curl_code(int curl_code, int os_errno);
  // `url` without its query and fragment.
  static std::string address_of(const std::string& url);
};

// The failure a cloud client's error carries.
typedef boost::error_info<struct tag_transfer_failure_, transfer_failure> tag_transfer_failure;

// The transfer failure attached to `e`, or null when it carries none.
__attribute__((visibility("default"))) const transfer_failure* transfer_failure_of(const std::exception& e);

// One line (UTF-8) for `e`: the address and reason of the transfer failure
// it carries, else its error_text.
__attribute__((visibility("default"))) std::string failure_text_of(const std::exception& e);

}  // namespace orvia
