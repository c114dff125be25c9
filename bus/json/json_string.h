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

// One string as the grammar takes it: a double quote, then any bytes but the
// double quote and the backslash, or escapes (a backslash and one of " \ / b
// f n r t, or a backslash, u and four hex digits), then a double quote.
struct string_lexeme {
  const char* first;  // the first byte after the opening quote
  const char* last;   // the closing quote
  const char* end;    // one past the closing quote
  bool escaped;       // holds at least one escape
};

// Scans the string that starts at `first`, reading the text once. Returns
// false when no string starts there: no opening quote, an unknown escape,
// fewer than four hex digits after \u, or no closing quote.
bool scan_string(const char* first, const char* last, string_lexeme& out);

// The content of a scanned string, its escapes resolved.
std::string string_content(const string_lexeme& lexeme);

}  // namespace json
