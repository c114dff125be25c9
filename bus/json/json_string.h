// Decoding of the pieces of JSON text that the grammar's actions turn into
// tree nodes.
#pragma once

#include <string>

namespace json {

// The content of a JSON string (between its quotes, already checked by the
// grammar) with its escapes resolved. Bytes other than escapes are kept as
// they are. A \u escape becomes UTF-8; a high and a low surrogate escape in a
// row become the one 4-byte sequence of their code point, a lone surrogate
// its own 3-byte sequence, and \u0000 a zero byte.
std::string decode_string(const char* first, const char* last);

// A whole decimal number with an optional sign ("+12", "-0099"), as a double.
double whole_number_as_double(const std::string& digits);

}  // namespace json
