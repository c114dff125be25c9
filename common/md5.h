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
  // Reads the stream as update_stream() does.
  explicit md5(std::ifstream& in);

  // Adds `length` bytes at `data` (borrowed for the call only).
  void update(const void* data, std::size_t length);
  void update_string(const std::string& text);
  // Reads the stream to its end in blocks of 1024 bytes and closes it; a
  // stream in a failed state adds nothing.
  void update_stream(std::ifstream& in);
  // Starts a new, empty digest.
  void reset();

  // The 16 digest bytes of everything added so far. The bytes belong to this
  // object and stay valid until the next update or reset.
  const std::uint8_t* digest();
  // The digest as 32 lower-case hexadecimal characters.
  std::string to_string();

 private:
  // Runs the compression function over `blocks` consecutive 64-byte blocks.
  static void transform(std::uint32_t state[4], const std::uint8_t* data, std::size_t blocks);

  std::uint32_t state_[4];
  std::uint32_t count_[2];  // bits added, low word first
  std::uint8_t buffer_[64];  // the bytes of the incomplete block
  std::uint8_t digest_[16];
  bool finished_ = false;  // digest_ holds the digest of every byte added
};

}  // namespace orvia
