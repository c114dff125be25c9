// What the window-message tests, their peer program and the bench share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/winmsg/window_types.h"

namespace winmsg_test {

constexpr platform::UINT peer_echo = 0x8001;       // answers W + L
constexpr platform::UINT peer_call_back = 0x8002;  // sends peer_echo back to window W
constexpr platform::UINT peer_posted = 0x8003;     // a posted message the peer prints
constexpr platform::UINT peer_sleep = 0x8004;      // sleeps W milliseconds, answers 999

inline std::string to_hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out.empty() ? "-" : out;
}

// What the peer prints for received bytes: their hex when short, else their
// size and FNV-1a digest (a long line would fill the pipe while the test
// waits for the peer's answer).
inline std::string bytes_text(std::string_view bytes) {
  if (bytes.size() <= 8192) return to_hex(bytes);
  std::uint64_t digest = 14695981039346656037ULL;
  for (unsigned char c : bytes) digest = (digest ^ c) * 1099511628211ULL;
  return std::to_string(bytes.size()) + ":" + std::to_string(digest);
}

inline std::string from_hex(std::string_view hex) {
  std::string out;
  if (hex == "-") return out;
  const auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1])));
  return out;
}

}  // namespace winmsg_test
