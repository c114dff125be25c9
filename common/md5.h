// An MD5 digest (RFC 1321) over bytes. digest() does not end the digest:
// bytes added afterwards continue the digest of all bytes added so far.
// Not thread-safe; one object per digest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace orvia {

class md5 {
 public:
  md5();
  md5(const void* data, std::size_t length);
  explicit md5(const std::string& text);
  explicit md5(std::ifstream& in);

  void update(const void* data, std::size_t length);
  void update_string(const std::string& text);
  // Reads the stream to its end in blocks of 1024 bytes and closes it; a
  // stream in a failed state adds nothing.
  void update_stream(std::ifstream& in);
  void reset();

  // The 16 digest bytes of everything added so far.
  const std::uint8_t* digest();
  // The digest as 32 lower-case hexadecimal characters.
  std::string to_string();
};

}  // namespace orvia
