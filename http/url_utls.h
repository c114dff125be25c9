// URL helpers that turn the absolute request target a browser sends to a
// proxy into the path a server expects. Free functions on narrow text; none
// throws or keeps state.
#pragma once

#include <string>

namespace http {

// True when the text's first ':' stands at index 5 or less and what comes
// before it, lower-cased, is "http" or "https".
bool is_http_url(const std::string& text);

// True when some ':' at index 0 to 5 is followed by "//".
bool has_authority_slashes(const std::string& text);

// The text from its third '/' to the end (path and query of an absolute
// URL); "" when there is no third '/'.
std::string url_path(const std::string& text);

// For a non-empty http(s) URL with "//" after its scheme and a path right
// after its authority, sets `out` to that path and the query after it and
// answers true (for a URL whose authority url_authority cannot find,
// url_path(uri), and whether it is non-empty). Otherwise (no path: a query
// straight after the host is no path) answers false and leaves `out` alone.
bool absolute_uri_to_path(const std::string& uri, std::string& out);

// The authority of an http(s) URL written with "//" after its scheme: the
// text from there up to the next '/', '?' or '#', or to the end; "" when
// the text is no such URL.
std::string url_authority(const std::string& text);

// Splits an authority "host[:port]" as a Host header or a URL carries it:
// the host a name (letters, digits and "-._~%!$&'()*+,;="), an IPv4 address
// or an IPv6 literal in brackets (given back without them), the port
// decimal digits from 1 to 65535 (none, or an empty one, leaves `port` as
// it is). False, the outputs unchanged, for anything else: an empty host, a
// user part, a blank, a bad port.
bool split_authority(const std::string& text, std::string& host, int& port);

// A copy with every byte passed through tolower.
std::string lower_text(const std::string& text);

}  // namespace http
