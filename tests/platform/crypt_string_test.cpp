/*
 * Checks base64 in both directions: the writer ends each line with CRLF, and the reader skips line
 * breaks but refuses malformed text and leaves the caller's string empty.
 */
#include "platform/crypt_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(crypt_string, writes_lines_of_64_characters_each_ended_by_crlf) {
  EXPECT_EQ(platform::crypt_binary_to_string(""), "");
  EXPECT_EQ(platform::crypt_binary_to_string("ab"), "YWI=\r\n");
  const std::string text = platform::crypt_binary_to_string(std::string(48, 'x'));  // exactly 64 characters
  EXPECT_EQ(text.size(), 66u);
  EXPECT_EQ(text.substr(64), "\r\n");
  const std::string longer = platform::crypt_binary_to_string(std::string(50, 'x'));  // 68 characters
  // The 68 characters split into lines of 64 and 4, and each adds two for CRLF, so 66 + 6 = 72.
  EXPECT_EQ(longer.size(), 72u);
  EXPECT_EQ(longer.substr(64, 2), "\r\n");
  EXPECT_EQ(longer.substr(70), "\r\n");
}

TEST(crypt_string, reads_its_own_lines_and_refuses_what_is_not_base64) {
  struct row {
    const char* text;
    bool ok;
    std::string bytes;
  };
  const row rows[] = {
      {"YWI=\r\n", true, "ab"},
      {"YW\r\nJj", true, "abc"},
      {"", true, ""},
      {"YWI", false, ""},
      {"YW!j", false, ""},
      {"YQ==YQ==", false, ""},
      {"====", false, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    // Filled beforehand, so a refusal that kept the old content would show.
    std::string bytes = "left over";
    EXPECT_EQ(platform::crypt_string_to_binary(r.text, bytes), r.ok);
    EXPECT_EQ(bytes, r.bytes);
  }
}

}  // namespace
