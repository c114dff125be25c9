/*
 * Checks the conversions between UTF-8, wide strings, UTF-16 and little-endian bytes, first on
 * well-formed text and then on input that has no valid form. Bad input is never an error here: it
 * becomes U+FFFD, which is EF BF BD in UTF-8. The appending functions are held to the same results
 * as the whole-string ones, and must keep what the output string already has.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

// One text in three encodings; wide holds one element per code point, so the emoji is one wchar_t
// but two UTF-16 units.
struct round_trip_case {
  const char* utf8;
  std::wstring wide;
  std::u16string utf16;
};

TEST(text, utf8_wide_and_utf16_round_trip) {
  const round_trip_case cases[] = {
      {"", L"", u""},
      {"plain ascii", L"plain ascii", u"plain ascii"},
      {"\xE6\x9A\x82\xE6\x97\xB6", L"\u6682\u65F6", u"\u6682\u65F6"},                     // 暂时
      {"\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9", u"\u00E9t\u00E9"},                         // été
      {"\xF0\x9F\x98\x80!", std::wstring(1, wchar_t(0x1F600)) + L"!", u"\xD83D\xDE00!"},  // emoji: a pair in UTF-16
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    // Each conversion starts from the table, not from the previous result, so two errors that
    // cancel out can't pass.
    EXPECT_EQ(platform::utf8_to_wide(c.utf8), c.wide);
    EXPECT_EQ(platform::wide_to_utf8(c.wide), c.utf8);
    EXPECT_EQ(platform::wide_to_utf16(c.wide), c.utf16);
    EXPECT_EQ(platform::utf16_to_wide(c.utf16), c.wide);
  }
}

TEST(text, malformed_input_becomes_replacement_characters) {
  // One replacement stands for each undecodable byte, not for each sequence: the three bytes ED A0
  // 80 give three, because A0 may not follow ED.
  const struct {
    std::string utf8;
    std::wstring wide;
  } cases[] = {
      {"a\xFF" "b", L"a\uFFFDb"},                // invalid lead byte
      {"\xE6\x9A", L"\uFFFD\uFFFD"},              // truncated sequence
      {"\xC0\xAF", L"\uFFFD\uFFFD"},              // overlong '/'
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},    // encoded surrogate
      {"x\x80", L"x\uFFFD"},                      // stray continuation byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::utf8_to_wide(c.utf8), c.wide);
  }
  EXPECT_EQ(platform::utf16_to_wide(u"\xD800x"), L"\uFFFDx");  // lone high surrogate
  // 0x110000 is one past the last code point, 0x10FFFF.
  EXPECT_EQ(platform::wide_to_utf8(std::wstring(1, wchar_t(0x110000))), "\xEF\xBF\xBD");
}

TEST(text, utf16_le_bytes_are_low_byte_first) {
  const std::string bytes = platform::utf16_to_le_bytes(u"A\u6682");
  // The length is given because the second byte is zero and would end a plain literal; U+6682
  // follows as 82 66.
  EXPECT_EQ(bytes, std::string("A\0\x82\x66", 4));
  EXPECT_EQ(platform::le_bytes_to_utf16(bytes), u"A\u6682");
  EXPECT_EQ(platform::le_bytes_to_utf16(bytes + "Z"), u"A\u6682");  // odd byte dropped
}

TEST(text, appending_long_mixed_text_gives_the_whole_conversion) {
  // Runs of ASCII, two-, three- and four-byte characters across the
  // converter's blocks, and characters with no UTF-8 form.
  std::wstring wide;
  std::string expected;
  // Each round adds 5 characters as 2 + 2 + 3 + 4 = 11 bytes, 3300 in all, so a block boundary can
  // fall inside a multi-byte character.
  for (int i = 0; i < 300; ++i) {
    wide += L"ab\u00e9\u4e2d\U0001F511";
    expected += "ab\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x94\x91";
  }
  wide += static_cast<wchar_t>(0xD800);
  wide += static_cast<wchar_t>(0x110000);
  expected += "\xEF\xBF\xBD\xEF\xBF\xBD";
  // The text already in place shows that the function appends and does not overwrite.
  std::string out = "kept ";
  platform::append_utf8(out, wide);
  EXPECT_EQ(out, "kept " + expected);
  EXPECT_EQ(platform::wide_to_utf8(wide), expected);
}

TEST(text, appending_narrow_text_replaces_each_invalid_byte_as_decoding_does) {
  const std::string cases[] = {"", "plain ascii", "\xE4\xB8\xAD\xE6\x96\x87", "a\xFF" "b", "\xE4\xB8",
                               "\xC0\x80 overlong", "\xED\xA0\x80 surrogate", std::string(500, 'x') + "\xF0\x9F\x94\x91"};
  for (const auto& text : cases) {
    std::string out = ">";
    platform::append_valid_utf8(out, text);
    // The expected value is the detour through wide text, so both paths must agree on how many
    // replacements a bad sequence gets.
    EXPECT_EQ(out, ">" + platform::wide_to_utf8(platform::utf8_to_wide(text))) << text;
  }
  std::string out;
  platform::append_code_point(out, U'\u4e2d');
  // 0xDFFF is the last surrogate, which has no UTF-8 form of its own.
  platform::append_code_point(out, 0xDFFF);
  EXPECT_EQ(out, "\xE4\xB8\xAD\xEF\xBF\xBD");
}

}  // namespace
