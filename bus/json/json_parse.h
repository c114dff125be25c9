// The one entry through which the system reads JSON text: configuration
// files of both product lines, profile files and the cloud service's replies.
#pragma once

#include <string>

#include "bus/json/json_value.h"

namespace json {

// Parses the whole text [first, last) (bytes as read, UTF-8, optionally
// starting with a byte order mark) as one JSON object, optionally followed by
// white space, and returns its tree (see
// json_value.h). Never null and never throws: on any failure (malformed text,
// a top level that is not an object, trailing text, nesting deeper than
// max_nesting) the handle holds an empty boost::any, so callers test the
// result with any_cast<json::object>.
//
// Beyond strict JSON the reader accepts numbers with a leading '+', leading
// zeros, a leading or a trailing decimal point (+7, 007, .5, 1.), and raw
// control bytes inside strings; when a key occurs twice in one object the
// last one wins. A number with a point or an exponent reads as the nearest
// double, however many digits it has (beyond the double range: infinity or
// zero); a whole number as an int, or the nearest double beyond 32 bits.
//
// Thread-safe: parses may run on several threads at once. Each thread keeps
// its own grammar from its first parse until it ends.
value json_parse(std::string::const_iterator first, std::string::const_iterator last);
value json_parse(const std::string& text);

// Objects and arrays nested deeper than this fail the parse (cloud replies
// are outside input; the parser recurses once per level).
constexpr int max_nesting = 512;

}  // namespace json
