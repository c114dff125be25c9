// The header list of a record and the lookups that every record shares.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace http {

// (name, value) pairs in the order received; names as received, case
// included; a name sent twice has two entries.
typedef std::vector<std::pair<std::string, std::string>> header_list;

// The value of the first header whose name equals `name` ignoring ASCII
// case; "" when there is none (an empty value looks the same).
std::string find_header(const header_list& headers, const std::string& name);

// True when the value of "Transfer-Encoding" is exactly "chunked" (compared
// whole and case-sensitively).
bool is_chunked_coding(const header_list& headers);

// A Content-Length value as a body length: the whole value must be a
// decimal number from 0 to INT_MAX. Anything else (letters, a sign that
// makes it negative, a number out of range) throws boost::bad_lexical_cast.
int parse_content_length(const std::string& value);

}  // namespace http
