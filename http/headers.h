// The header list of a record, the lookups that every record shares, and
// the reading of the two headers that frame a body (RFC 9112 6.1 to 6.3).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

// (name, value) pairs in the order received; names as received, case
// included; a name sent twice has two entries.
typedef std::vector<std::pair<std::string, std::string>> header_list;

// The value of the first header whose name equals `name` ignoring ASCII
// case; "" when there is none (an empty value looks the same).
std::string find_header(const header_list& headers, const std::string& name);

// How many headers are named `name`, ignoring ASCII case.
int count_headers(const header_list& headers, const char* name);

// True when a Connection line's comma list names `option`, ignoring ASCII
// case (RFC 9110 7.6.1): has_connection_option(headers, "close").
bool has_connection_option(const header_list& headers, const char* option);

// True when the options of a Connection or Proxy-Connection line (which goes
// on as Connection) name a field that frames or routes the message:
// Content-Length, Transfer-Encoding or Host. A next hop drops the fields
// Connection names (RFC 9110 7.6.1) and would then read the message
// otherwise than the proxy did.
bool connection_names_framing(const header_list& headers);

// True when a trailer field named `name` must not go on (RFC 9110 6.5.1,
// 7.6.1): it frames or routes the message (Content-Length,
// Transfer-Encoding, Host), belongs to one connection (Connection,
// Proxy-Connection, Keep-Alive, TE, Upgrade), is meant for the proxy
// (Proxy-Authorization), or the Connection options of the message's head
// `head` name it. Names in any case.
bool trailer_field_dropped(std::string_view name, const header_list& head);

// A byte a token may hold (a field name, a method, a transfer coding).
bool is_tchar(char c);
// One or more token bytes.
bool is_token(std::string_view text);
// A byte a field value or a reason phrase may hold: visible ASCII, blank,
// tab, or a byte from 0x80 up. Every other control byte is refused.
inline bool is_field_byte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= 0x20 && u != 0x7f) || u == '\t';
}

// What the Transfer-Encoding lines say, their comma lists and repeated
// lines read as one list (empty elements skipped, names in any case).
enum class transfer_coding {
  absent,       // no Transfer-Encoding line
  chunked,      // the last coding is chunked, and no other one is
  not_chunked,  // the last coding is another one
  faulty        // no coding at all, a coding that is not a token, chunked
                // with parameters, or chunked more than once
};
transfer_coding final_transfer_coding(const header_list& headers);

// The body length the Content-Length lines give, -1 without one. Every
// value of their comma lists and repeated lines must be decimal digits
// alone and all must be equal, at most INT_MAX; anything else throws
// boost::bad_lexical_cast.
int list_content_length(const header_list& headers);

}  // namespace http
