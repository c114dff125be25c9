/*
 * Translates between raw bytes and padded base64 text: encoding is handed to the platform library,
 * while decoding packs four 6-bit digits into 24 bits and splits them into three bytes.
 */
#include "bus/base64.h"

#include <cstdint>

#include "platform/crypt_string.h"

namespace orvia {
namespace {

// "=" and anything outside the alphabet count as 0.
std::uint32_t value_of(char c) {
  const int value = platform::base64_digit_value(c);
  return value < 0 ? 0u : static_cast<std::uint32_t>(value);
}

}  // namespace

std::string base64_encode(const std::string& data) { return platform::base64_text(data, 0); }

std::string base64_decode(std::string text) {
  if (text.empty() || text.size() % 4 != 0) return std::string();
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t n = 0; n < text.size(); n += 4) {
    // "TWE=" has the digits 19, 22, 4 and 0, which pack to 0x4D6100: the bytes "M", "a" and a zero
    // that the padding step removes.
    const std::uint32_t group = value_of(text[n]) << 18 | value_of(text[n + 1]) << 12 |
                                value_of(text[n + 2]) << 6 | value_of(text[n + 3]);
    bytes.push_back(static_cast<char>(group >> 16));
    bytes.push_back(static_cast<char>(group >> 8));
    bytes.push_back(static_cast<char>(group));
  }
  // The length check guarantees at least four characters and three bytes here, so neither the
  // index nor the pops can underrun.
  if (text[text.size() - 1] == '=') {
    bytes.pop_back();
    if (text[text.size() - 2] == '=') bytes.pop_back();
  }
  return bytes;
}

}  // namespace orvia
