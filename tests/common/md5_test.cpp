/*
 * Checks the MD5 class against published digests and against itself, feeding the same bytes in
 * different ways: whole, byte by byte, cut in two, or from a file stream. Where no published value
 * exists, a digest computed in one call is the reference for the split one. Several tests take a
 * digest midway and then go on adding bytes, because digest() and to_string() must leave the
 * running state usable.
 */
#include "common/md5.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/child_process.h"

namespace {

struct digest_case {
  std::string text;
  std::string hex;
};

// The test suite of RFC 1321, appendix A.5.
const digest_case kRfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// Reads exactly 16 bytes, so the pointer must reach that far. The high half of a byte comes first:
// 0xd4 gives index 13, then 4, hence "d4".
std::string hex_of(const std::uint8_t* bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (int k = 0; k < 16; ++k) {
    text.push_back(kHex[bytes[k] >> 4]);
    text.push_back(kHex[bytes[k] & 15]);
  }
  return text;
}

TEST(md5, gives_the_rfc1321_suite_digests) {
  for (const auto& c : kRfc1321Suite) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(orvia::md5(c.text).to_string(), c.hex);
    EXPECT_EQ(orvia::md5(c.text.data(), c.text.size()).to_string(), c.hex);
    orvia::md5 bytewise;
    // For the empty text this loop makes no update at all, so the digest of an untouched object is
    // checked as well.
    for (char ch : c.text) bytewise.update(&ch, 1);
    EXPECT_EQ(hex_of(bytewise.digest()), c.hex);
  }
}

TEST(md5, block_boundaries_give_the_same_digest_however_the_bytes_arrive) {
  // Lengths around the 56-byte padding limit and the 64-byte block.
  for (std::size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
    std::string text(length, '\0');
    // The pattern varies from byte to byte, so swapped or lost bytes change the digest: k = 8
    // gives 255, k = 9 gives 286, stored as 30.
    for (std::size_t k = 0; k < length; ++k) text[k] = static_cast<char>(k * 31 + 7);
    const std::string whole = orvia::md5(text).to_string();
    // Cut 0 makes the first update empty, and at length 65 the last cut is 65, which makes the
    // second one empty.
    for (std::size_t cut = 0; cut <= length; cut += 13) {
      orvia::md5 split;
      split.update(text.data(), cut);
      split.update(text.data() + cut, length - cut);
      EXPECT_EQ(split.to_string(), whole) << length << " cut at " << cut;
    }
  }
  // A million bytes are exactly 15625 blocks of 64, so the padding needs a block of its own.
  EXPECT_EQ(orvia::md5(std::string(1000000, 'a')).to_string(), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(md5, digest_twice_gives_the_same_bytes) {
  orvia::md5 digest("message digest");
  const std::string first = hex_of(digest.digest());
  // Fails if the first call left its padding in the state, as the second would then pad again.
  EXPECT_EQ(hex_of(digest.digest()), first);
  EXPECT_EQ(digest.to_string(), first);
}

TEST(md5, bytes_added_after_digest_continue_the_digest_of_all_bytes) {
  const std::string suite_text = kRfc1321Suite[6].text;  // 80 bytes
  // Cut so that the bytes pending at the digest fill less and more than the
  // 56 bytes the padding leaves room for.
  for (std::size_t cut : {0u, 3u, 55u, 56u, 60u, 63u, 64u, 70u, 80u}) {
    orvia::md5 running;
    running.update(suite_text.data(), cut);
    EXPECT_EQ(running.to_string(), orvia::md5(suite_text.substr(0, cut)).to_string());
    // At cut 80 nothing is left to add, and the digest must still come out the same.
    running.update(suite_text.data() + cut, suite_text.size() - cut);
    EXPECT_EQ(running.to_string(), "57edf4a22be3c955ac49da2e2107b67a") << "cut at " << cut;
  }
}

TEST(md5, reset_starts_an_empty_digest) {
  orvia::md5 digest("abc");
  // The result is unused; the call makes reset() start from an object that has already produced a
  // digest.
  digest.to_string();
  digest.reset();
  EXPECT_EQ(digest.to_string(), "d41d8cd98f00b204e9800998ecf8427e");
  digest.update_string("a");
  EXPECT_EQ(digest.to_string(), "0cc175b9c0f1b6a831c399e269772661");
}

TEST(md5, update_stream_reads_a_file_to_its_end_and_closes_it) {
  test_support::temp_folder folder;
  const std::string path = folder.path() + "/data.bin";
  // Four full reads make 4096 bytes, which leaves 904 for the last one.
  const std::string content(5000, 'a');  // several 1024-byte reads, the last one short
  std::ofstream(path, std::ios::binary) << content;

  std::ifstream in(path, std::ios::binary);
  orvia::md5 from_stream(in);
  EXPECT_FALSE(in.is_open());
  EXPECT_EQ(from_stream.to_string(), orvia::md5(content).to_string());

  orvia::md5 added("prefix");
  // The first stream was closed by the constructor, so a second one is opened.
  std::ifstream again(path, std::ios::binary);
  added.update_stream(again);
  EXPECT_EQ(added.to_string(), orvia::md5("prefix" + content).to_string());
}

TEST(md5, update_stream_on_a_failed_stream_adds_nothing) {
  std::ifstream missing("/no/such/file/anywhere");
  orvia::md5 digest("abc");
  // The three bytes taken before the failed stream must still count.
  digest.update_stream(missing);
  EXPECT_EQ(digest.to_string(), "900150983cd24fb0d6963f7d28e17f72");
  orvia::md5 empty(missing);
  EXPECT_EQ(empty.to_string(), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace

namespace {

// The padding of a digest taken with 56 or more bytes pending spills into a
// second block; the pending bytes must survive it for later updates.
TEST(md5, digest_does_not_overwrite_pending_bytes_of_a_nearly_full_block) {
  // With 60 bytes pending, one padding byte and the 8 length bytes make 69, more than a block of
  // 64 holds.
  const std::string text(60, 'x');
  orvia::md5 running(text);
  running.digest();
  running.update_string("y");
  EXPECT_EQ(running.to_string(), orvia::md5(text + "y").to_string());
}

}  // namespace
