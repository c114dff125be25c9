// RC4, the stream cipher behind the password cipher, as the system's crypto
// provider gives it: a 128-bit key that is an MD5 digest used as it is (no
// salt), and a keystream that starts afresh for each key object.
// Not thread-safe; one object per enciphering or deciphering.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

class rc4_key {
 public:
  // The 16 bytes of an MD5 digest, taken as the RC4 key (copied).
  explicit rc4_key(const std::uint8_t* md5_digest);

  // Enciphers (or, the same thing, deciphers) `length` bytes in place,
  // continuing the keystream where the previous call stopped.
  void apply(std::uint8_t* data, std::size_t length);

 private:
  std::array<std::uint8_t, 256> state_;
  std::uint8_t i_ = 0;
  std::uint8_t j_ = 0;
};

}  // namespace platform
