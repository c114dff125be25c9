// Base64 as the system's crypto library writes and reads it for binary data
// kept as text (CryptBinaryToString / CryptStringToBinary with the plain
// base64 flag): the standard alphabet with "=" padding, lines of 64
// characters each ended by "\r\n", the last line included.
// Thread-safe: no state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The value (0 to 63) of a character of the base64 alphabet; -1 for any
// other character, "=" included.
int base64_digit_value(char c);

// The base64 text of `bytes`. With `line_chars` above 0, "\r\n" follows every
// `line_chars` characters and the last (shorter) line; with 0 the text is one
// line without any break. Empty bytes give the empty text.
std::string base64_text(std::string_view bytes, std::size_t line_chars);

// CryptBinaryToString's form: lines of 64 characters, each ended by "\r\n".
std::string crypt_binary_to_string(std::string_view bytes);

// CryptStringToBinary's reading: white space (line breaks included) is
// skipped; what is left must be whole groups of four alphabet characters,
// "=" only as the last one or two. Returns false, leaving `bytes` empty, for
// any other text.
bool crypt_string_to_binary(std::string_view text, std::string& bytes);

}  // namespace platform
