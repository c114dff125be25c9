/*
 * Fills a buffer from getrandom and spells each byte as two hex digits, high half first.
 */
#include "platform/random_token.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace platform {

std::string random_token(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  std::size_t got = 0;
  while (got < bytes) {
    const ssize_t n = ::getrandom(raw.data() + got, bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    // getrandom may deliver fewer bytes than asked, so the loop continues behind those already
    // received.
    got += static_cast<std::size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes * 2);
  for (unsigned char b : raw) {
    // Byte 0xA7 gives 0xA7 >> 4 = 10, 'a', then 0xA7 & 0x0F = 7, '7'.
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 0x0F]);
  }
  return text;
}

}  // namespace platform
