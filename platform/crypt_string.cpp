/*
 * Turns bytes into base64 text, three bytes to four characters through a 24-bit group, and back.
 * base64_text does the encoding, and crypt_binary_to_string only fixes its line length.
 * crypt_string_to_binary drops white space, then rebuilds each group from base64_digit_value; it
 * gathers the result in a local string, so the caller gets either all the bytes or none.
 */
#include "platform/crypt_string.h"

#include <cstdint>

namespace platform {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kCryptLineChars = 64;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

int base64_digit_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string base64_text(std::string_view bytes, std::size_t line_chars) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4 + 2);
  std::size_t in_line = 0;
  auto put = [&](char c) {
    text.push_back(c);
    if (line_chars != 0 && ++in_line == line_chars) {
      text += "\r\n";
      in_line = 0;
    }
  };
  std::size_t n = 0;
  for (; n + 3 <= bytes.size(); n += 3) {
    const std::uint32_t group = static_cast<std::uint8_t>(bytes[n]) << 16 |
                                static_cast<std::uint8_t>(bytes[n + 1]) << 8 | static_cast<std::uint8_t>(bytes[n + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) put(kAlphabet[(group >> shift) & 0x3f]);
  }
  const std::size_t rest = bytes.size() - n;
  if (rest != 0) {
    std::uint32_t group = static_cast<std::uint8_t>(bytes[n]) << 16;
    if (rest == 2) group |= static_cast<std::uint8_t>(bytes[n + 1]) << 8;
    // One left-over byte 0x4D gives the group 0x4D0000, digits 19 and 16, hence "TQ=="; with two
    // bytes the third digit carries data too.
    put(kAlphabet[(group >> 18) & 0x3f]);
    put(kAlphabet[(group >> 12) & 0x3f]);
    put(rest == 2 ? kAlphabet[(group >> 6) & 0x3f] : '=');
    put('=');
  }
  // A full last line already got its break from put(): 48 bytes make 64 characters and a single
  // "\r\n".
  if (line_chars != 0 && in_line != 0) text += "\r\n";
  return text;
}

std::string crypt_binary_to_string(std::string_view bytes) { return base64_text(bytes, kCryptLineChars); }

bool crypt_string_to_binary(std::string_view text, std::string& bytes) {
  bytes.clear();
  std::string letters;
  letters.reserve(text.size());
  for (char c : text) {
    if (!is_space(c)) letters.push_back(c);
  }
  if (letters.size() % 4 != 0) return false;
  std::size_t padding = 0;
  while (padding < 2 && padding < letters.size() && letters[letters.size() - 1 - padding] == '=') ++padding;
  std::string out;
  out.reserve(letters.size() / 4 * 3);
  for (std::size_t n = 0; n < letters.size(); n += 4) {
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const std::size_t at = n + k;
      int value = 0;
      // Padding places count as zero bits; a "=" anywhere earlier has the digit value -1 and fails
      // the whole text.
      if (at < letters.size() - padding) {
        value = base64_digit_value(letters[at]);
        if (value < 0) return false;
      }
      group = group << 6 | static_cast<std::uint32_t>(value);
    }
    out.push_back(static_cast<char>(group >> 16));
    out.push_back(static_cast<char>(group >> 8));
    out.push_back(static_cast<char>(group));
  }
  // Every group gave three bytes: "TQ==" gave 4D 00 00, and cutting the two padding bytes leaves
  // the one real byte.
  out.resize(out.size() - padding);
  bytes = std::move(out);
  return true;
}

}  // namespace platform
