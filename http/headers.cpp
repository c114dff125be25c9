/*
 * Answers questions about a list of header lines: which value a name has, which options Connection
 * carries, and how a body is framed by Transfer-Encoding and Content-Length. Names are compared
 * without regard to case. The list readers go through for_each_element, which hands the elements
 * of all lines of one name, in order, to a lambda that gathers the result in captured locals. A
 * faulty Transfer-Encoding is reported by a return value, a faulty Content-Length by an exception.
 */
#include "http/headers.h"

#include <strings.h>

#include <boost/lexical_cast.hpp>
#include <boost/throw_exception.hpp>
#include <climits>
#include <cstring>
#include <string_view>

namespace http {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Calls fn(element) for every element of every comma list in the lines
// named `name`, blanks around the elements cut (a view into the value);
// answers whether a line with that name exists.
template <class Fn>
bool for_each_element(const header_list& headers, const char* name, Fn fn) {
  bool present = false;
  for (const auto& header : headers) {
    if (::strcasecmp(header.first.c_str(), name) != 0) continue;
    present = true;
    const std::string_view value = header.second;
    std::size_t from = 0;
    for (;;) {
      // Empty elements are passed on too, so each `fn` must cope with them: "a, ,b" gives "a", ""
      // and "b", and an empty value gives one "". After a trailing comma `from` equals the size,
      // which substr still accepts.
      std::size_t to = value.find(',', from);
      const std::size_t end = to == std::string_view::npos ? value.size() : to;
      std::size_t first = from;
      std::size_t last = end;
      while (first < last && is_blank(value[first])) ++first;
      while (last > first && is_blank(value[last - 1])) --last;
      fn(value.substr(first, last - first));
      if (to == std::string_view::npos) break;
      from = to + 1;
    }
  }
  return present;
}

// Calls fn(option) for every option of the Connection lines and of the
// Proxy-Connection lines, which the proxy sends on as Connection.
template <class Fn>
void for_each_connection_option(const header_list& headers, Fn fn) {
  for_each_element(headers, "Connection", fn);
  for_each_element(headers, "Proxy-Connection", fn);
}

// The same text ignoring ASCII case.
bool same_name(std::string_view a, std::string_view b) {
  // The views need not end in a zero, so the comparison is bounded by the length; the size test
  // first keeps "chunk" from matching "chunked".
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Throws the type that a failed boost::lexical_cast from string to int throws.
[[noreturn]] void bad_length() { boost::throw_exception(boost::bad_lexical_cast(typeid(std::string), typeid(int))); }

}  // namespace

// The first matching line wins. An absent line and an empty value both give an empty string;
// count_headers tells them apart.
std::string find_header(const header_list& headers, const std::string& name) {
  for (const auto& header : headers) {
    if (::strcasecmp(header.first.c_str(), name.c_str()) == 0) return header.second;
  }
  return std::string();
}

int count_headers(const header_list& headers, const char* name) {
  int n = 0;
  for (const auto& header : headers) n += ::strcasecmp(header.first.c_str(), name) == 0 ? 1 : 0;
  return n;
}

// Looks at the Connection lines alone, unlike the two functions below, which also take in
// Proxy-Connection.
bool has_connection_option(const header_list& headers, const char* option) {
  bool named = false;
  for_each_element(headers, "Connection", [&](std::string_view element) {
    if (same_name(element, option)) named = true;
  });
  return named;
}

// A trailer comes after the body, too late for fields that frame or route the message. Names that
// the head lists as connection options belong to one hop and are refused as well: with
// "Connection: X-Sum" in the head, a trailer X-Sum is dropped.
bool trailer_field_dropped(std::string_view name, const header_list& head) {
  static const char* const kNeverInTrailers[] = {"Content-Length",   "Transfer-Encoding", "Host",
                                                 "Connection",       "Proxy-Connection",  "Keep-Alive",
                                                 "TE",               "Upgrade",           "Proxy-Authorization"};
  for (const char* never : kNeverInTrailers) {
    if (same_name(name, never)) return true;
  }
  bool named = false;
  for_each_connection_option(head, [&](std::string_view option) {
    if (same_name(option, name)) named = true;
  });
  return named;
}

// In HTTP a proxy removes the fields that Connection names, so an option such as "Content-Length"
// would ask it to strip the very line that delimits the body.
bool connection_names_framing(const header_list& headers) {
  bool named = false;
  for_each_connection_option(headers, [&named](std::string_view option) {
    if (same_name(option, "Content-Length") || same_name(option, "Transfer-Encoding") || same_name(option, "Host")) {
      named = true;
    }
  });
  return named;
}

bool is_tchar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) return true;
  // strchr also finds the terminating zero of its string, so without the first test a zero byte
  // would pass as a token character.
  return u != 0 && std::strchr("!#$%&'*+-.^_`|~", u) != nullptr;
}

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_tchar(c)) return false;
  }
  return true;
}

// The last coding across all the lines decides: "gzip, chunked" is chunked, "chunked, gzip" is
// not_chunked. "chunked, chunked", "chunked;a=1" and a line with no coding at all are faulty.
transfer_coding final_transfer_coding(const header_list& headers) {
  int codings = 0;
  int chunked = 0;
  bool last_chunked = false;
  bool faulty = false;
  const bool present = for_each_element(headers, "Transfer-Encoding", [&](std::string_view element) {
    if (element.empty()) return;
    // A coding may carry parameters after a ';'; chunked takes none.
    const std::size_t semi = element.find(';');
    // Without a ';' `semi` is npos and substr takes the whole element.
    std::string_view name = element.substr(0, semi);
    while (!name.empty() && is_blank(name.back())) name.remove_suffix(1);
    ++codings;
    last_chunked = same_name(name, "chunked");
    if (last_chunked) ++chunked;
    if (!is_token(name) || (last_chunked && semi != std::string_view::npos)) faulty = true;
  });
  // Must come before the test of `codings`, which is 0 for a missing line as well.
  if (!present) return transfer_coding::absent;
  if (faulty || codings == 0 || chunked > 1) return transfer_coding::faulty;
  return last_chunked ? transfer_coding::chunked : transfer_coding::not_chunked;
}

// Answers -1 when there is no such line. Repeated values must agree as numbers: "5, 05" gives 5,
// while "5, 6", an empty element and "+5" throw.
int list_content_length(const header_list& headers) {
  long long length = -1;
  for_each_element(headers, "Content-Length", [&](std::string_view element) {
    if (element.empty()) bad_length();
    long long value = 0;
    for (char c : element) {
      if (c < '0' || c > '9') bad_length();
      value = value * 10 + (c - '0');
      // Checked after each digit, so `value` never grows past ten times INT_MAX plus 9, which long
      // long holds, and the final cast to int loses nothing.
      if (value > INT_MAX) bad_length();
    }
    // -1 can stand for "none yet" because a '-' is refused above, so no parsed value is negative.
    if (length != -1 && value != length) bad_length();
    length = value;
  });
  return static_cast<int>(length);
}

}  // namespace http
