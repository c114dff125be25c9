// Conversions between the three text forms the system meets on Linux:
// UTF-8 (every narrow string, the "ANSI code page" included), wide strings
// (wchar_t is 32 bits here, so std::wstring holds UTF-32) and UTF-16LE (what
// the design counts, stores or sends as 16-bit units).
//
// Malformed input never throws: each invalid byte or unit becomes U+FFFD.
// Thread-safe: no state.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-8 bytes to UTF-32 code points.
std::wstring utf8_to_wide(std::string_view utf8);
// UTF-32 code points to UTF-8 bytes; code points beyond U+10FFFF and lone
// surrogates become U+FFFD.
std::string wide_to_utf8(std::wstring_view wide);
// The same, appended to `out` (no allocation when `out` has room).
void append_utf8(std::string& out, std::wstring_view wide);

// UTF-8 bytes appended to `out` as they are, each invalid byte replaced by
// U+FFFD: what utf8_to_wide and append_utf8 give, without the detour.
void append_valid_utf8(std::string& out, std::string_view utf8);
// One code point appended as UTF-8 (U+FFFD for one that has no UTF-8 form).
void append_code_point(std::string& out, char32_t code_point);

// UTF-32 to UTF-16 units (surrogate pairs above U+FFFF) and back.
std::u16string wide_to_utf16(std::wstring_view wide);
std::wstring utf16_to_wide(std::u16string_view utf16);

// UTF-16 units as little-endian bytes, the layout Windows keeps in memory and
// in files, and back (an odd trailing byte is dropped).
std::string utf16_to_le_bytes(std::u16string_view utf16);
std::u16string le_bytes_to_utf16(std::string_view bytes);

}  // namespace platform
