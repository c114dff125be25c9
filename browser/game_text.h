// Helpers of the farm rules over captured requests and reply texts: request
// parameters, the first group of a regular expression, and the repair of a
// friend-list text that was cut short.
// Thread-safe: no state.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>

#include "http/fix_buf.h"
#include "http/request.h"

namespace orvia {

// The bytes of a captured body, from its start to the write position; ""
// for an empty body pointer.
std::string body_text(const boost::shared_ptr<http::fix_buf_t>& body);

// The first capture group of the first match of the Boost.Regex `pattern`
// (default syntax) in [begin, end); "" when nothing matches. Throws
// boost::regex_error for a pattern that does not compile or a search that
// grows too costly.
std::string regex_first_group(const char* begin, const char* end, const std::string& pattern);
std::string regex_first_group(const std::string& text, const std::string& pattern);

// The value of the parameter `key` (`key` followed by "=" and one or more
// letters, digits or underscores, not anchored): looked for in the request
// target first, then in the captured request body; "" when in neither.
std::string query_param(const boost::shared_ptr<http::request>& requ, const std::string& key);
// The same read as a 64-bit number (leading digits as strtoll reads them,
// saturated at the range's ends; 0 when absent).
std::int64_t query_param_int64(const boost::shared_ptr<http::request>& requ, const std::string& key);

// Mends `text` in place when jsoncpp rejects it and it holds "[{": from
// there on, every "{" up to the first "}" after it is a candidate object;
// the candidates the reader accepts alone are kept, in order, and the text
// becomes "[" + them joined by "," + "]". Text the reader accepts, and text
// without "[{", stays as it is. An object with nested objects is cut at its
// first inner "}" and so is lost: the game's friend objects are flat.
void repair_json_array(std::string& text);

}  // namespace orvia
