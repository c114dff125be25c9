/*
 * Checks the base64 encoder and decoder against a fixed table and against each other. The table is
 * run in both directions; the later tests cover padding, bad lengths, a long input and growing
 * strings of varied bytes.
 */
#include "bus/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(base64, encodes_and_decodes_the_table) {
  struct row {
    std::string bytes;
    std::string text;
  };
  // The s suffix on the zero row keeps its three bytes; a plain literal would end at the first
  // zero and give an empty string.
  const row rows[] = {
      {"", ""},
      {"a", "YQ=="},
      {"ab", "YWI="},
      {"abc", "YWJj"},
      {"abcd", "YWJjZA=="},
      {"\0\0\0"s, "AAAA"},
      {"\xff\xfe\xfd", "//79"},
      {"\xfb\xef", "++8="},
      {"\xE4\xB8\xAD\xE6\x96\x87", "5Lit5paH"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(orvia::base64_encode(r.bytes), r.text);
    EXPECT_EQ(orvia::base64_decode(r.text), r.bytes);
  }
}

TEST(base64, decoding_keeps_exactly_the_encoded_bytes) {
  EXPECT_EQ(orvia::base64_decode("YQ=="), "a");  // one byte, no trailing zeros
  EXPECT_EQ(orvia::base64_decode("YQ==").size(), 1u);
  EXPECT_EQ(orvia::base64_decode("YWI="), "ab");
}

TEST(base64, text_whose_length_is_not_a_multiple_of_four_decodes_to_nothing) {
  for (const char* text : {"Y", "YQ", "YQ=", "YWJjZ", "YWJjZA="}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(orvia::base64_decode(text), "");
  }
}

TEST(base64, long_input_has_no_line_breaks_and_repeats_the_same) {
  const std::string bytes(1000, 'x');
  const std::string text = orvia::base64_encode(bytes);
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
  // 1000 bytes make 333 groups of three with one byte over, so 334 groups of four characters:
  // 1336.
  EXPECT_EQ(text.size(), 1336u);
  EXPECT_EQ(orvia::base64_encode(bytes), text);
  EXPECT_EQ(orvia::base64_decode(text), bytes);
}

TEST(base64, round_trip_holds_for_every_byte_value_and_length) {
  std::string bytes;
  for (int n = 0; n < 300; ++n) {
    // 37 is odd, so n * 37 modulo 256 takes all 256 byte values within the first 256 rounds. The
    // string grows by one byte a round, covering lengths 1 to 300 and so each padding case.
    bytes.push_back(static_cast<char>(n * 37));
    ASSERT_EQ(orvia::base64_decode(orvia::base64_encode(bytes)), bytes) << n;
  }
}

}  // namespace
