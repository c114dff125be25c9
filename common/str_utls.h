// Text, path, number, time and URL helpers of the common library. None keeps
// state between calls; none logs. Narrow text is UTF-8 (the "ANSI code page"
// is UTF-8 here too); wide text is UTF-32.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvia {

// Code pages the callers pass.
constexpr unsigned kCodePageAnsi = 0;     // CP_ACP: UTF-8 on Linux
constexpr unsigned kCodePageUtf8 = 65001;  // CP_UTF8

// Narrow text in `code_page` to wide, up to its first zero byte; "" when it
// cannot be converted.
std::wstring multibyte_to_wstring(const std::string& text, unsigned code_page);
// Wide text to narrow in `code_page`; "" when it cannot be converted.
std::string wstring_to_multibyte(const std::wstring& text, unsigned code_page);

// Appends to `out` the pieces of `text` between occurrences of `separator`,
// empty pieces included (at least one piece). An empty separator gives the
// whole text as one piece.
void split_string(const std::string& text, std::string separator, std::vector<std::string>& out);

// Separators only: "\\" and "\" become "/", "//" becomes "/". Case is kept.
std::wstring normalize_path(std::wstring path);
std::string normalize_path_a(std::string path);
// Every "/" becomes "\".
std::wstring to_backslash_path(std::wstring path);

std::string int_to_string(int value);
// atoi, clamped to the int range instead of overflowing.
int string_to_int(const std::string& text);

// Local time as "%04d-%02d-%02d %d:%d:%d".
std::string time_to_string(std::int64_t time);
// The reverse ("%d-%d-%d %d:%d:%d", local time); -1 when not representable.
std::int64_t string_to_time(const std::string& text);
// Seconds since 1970.
std::int64_t current_time();

// Letters and digits stay, a space becomes "+", every other byte "%XX".
std::string url_encode(const std::string& text);

}  // namespace orvia
