/*
 * Checks a quoted JSON string in one pass and turns its contents into bytes, with escapes resolved
 * to UTF-8. scan_string runs first and records the content's bounds and whether a backslash
 * occurred; string_content then either copies the range or hands it to decode_string. The decoder
 * relies on that earlier check: it doesn't test hex digits again, and it copies an unknown
 * escape's character as it stands.
 */
#include "bus/json/json_string.h"

#include <cstring>

namespace json {
namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

unsigned hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// The four hex digits after "\u" at `p` (the grammar has checked them).
unsigned read_hex4(const char* p) {
  return hex_value(p[0]) << 12 | hex_value(p[1]) << 8 | hex_value(p[2]) << 4 | hex_value(p[3]);
}

// The first byte carries the length mark and the top bits, each later byte six more bits: 0x20AC
// becomes E2 82 AC.
void append_utf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool is_high_surrogate(unsigned code) { return code >= 0xD800 && code <= 0xDBFF; }
bool is_low_surrogate(unsigned code) { return code >= 0xDC00 && code <= 0xDFFF; }

}  // namespace

std::string decode_string(const char* first, const char* last) {
  std::string out;
  out.reserve(last - first);
  for (const char* p = first; p < last; ++p) {
    // Bytes up to the next escape go in as one run.
    const char* escape = static_cast<const char*>(std::memchr(p, '\\', last - p));
    if (escape == nullptr || escape + 1 >= last) {
      out.append(p, last);
      break;
    }
    out.append(p, escape);
    p = escape;
    const char kind = *++p;
    switch (kind) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        if (last - p < 5) return out;  // not reached: the grammar wants four digits
        unsigned code = read_hex4(p + 1);
        // Leaves p on the last hex digit; the loop's ++p then steps past it.
        p += 4;
        // A pair written as two escapes is one code point beyond U+FFFF.
        if (is_high_surrogate(code) && last - p >= 7 && p[1] == '\\' && p[2] == 'u') {
          const unsigned low = read_hex4(p + 3);
          if (is_low_surrogate(low)) {
            // Each half gives ten bits: D83D and DE00 make 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            p += 6;
          }
        }
        append_utf8(out, code);
        break;
      }
      default: out += kind;  // '"', '\\' or '/'
    }
  }
  return out;
}

bool scan_string(const char* first, const char* last, string_lexeme& out) {
  if (first == last || *first != '"') return false;
  bool escaped = false;
  for (const char* p = first + 1; p != last; ++p) {
    const char c = *p;
    if (c == '"') {
      out = string_lexeme{first + 1, p, p + 1, escaped};
      return true;
    }
    if (c != '\\') continue;
    escaped = true;
    // Steps onto the escaped character, so the quote in \" is not taken for the closing one.
    if (++p == last) return false;
    switch (*p) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
        break;
      case 'u':
        // The length test comes first, so p[1] to p[4] are read only when they lie inside the
        // text.
        if (last - p < 5 || !is_hex_digit(p[1]) || !is_hex_digit(p[2]) || !is_hex_digit(p[3]) || !is_hex_digit(p[4])) {
          return false;
        }
        p += 4;
        break;
      default:
        return false;
    }
  }
  return false;
}

std::string string_content(const string_lexeme& lexeme) {
  if (!lexeme.escaped) return std::string(lexeme.first, lexeme.last);
  return decode_string(lexeme.first, lexeme.last);
}

}  // namespace json
