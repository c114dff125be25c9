/*
 * Pins down the string helpers with tables of inputs and expected results: conversion between
 * narrow and wide text, splitting, path separators, numbers, local time and URL encoding. Many
 * rows are edge cases whose answer callers may depend on, such as empty input, embedded zero
 * bytes, overflow and malformed dates. The time tests need the time zone to be UTC+8, and their
 * checks build on each other: string_to_time supplies the limits for current_time and undoes
 * time_to_string.
 */
#include "common/str_utls.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

TEST(str_utls, multibyte_to_wstring_decodes_utf8_in_both_code_pages) {
  struct conversion {
    std::string narrow;
    std::wstring wide;
  };
  // The explicit length 8 keeps the zero byte and "here" in the input; a string built from the
  // bare literal would already end at "cut". The invalid byte 0xFF becomes one U+FFFD instead of
  // failing the conversion.
  const conversion cases[] = {
      {"", L""},
      {"abc", L"abc"},
      {"\xE6\x9C\xAA\xE7\x9F\xA5", L"\u672A\u77E5"},  // 未知
      {"\xF0\x9F\x98\x80", L"\U0001F600"},            // beyond the 16-bit range
      {std::string("cut\0here", 8), L"cut"},          // up to the first zero byte
      {"bad\xFF", L"bad\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.narrow);
    EXPECT_EQ(orvia::multibyte_to_wstring(c.narrow, orvia::kCodePageUtf8), c.wide);
    EXPECT_EQ(orvia::multibyte_to_wstring(c.narrow, orvia::kCodePageAnsi), c.wide);
  }
  // An unknown code page yields an empty string, which callers can't tell from the result for
  // empty text.
  EXPECT_EQ(orvia::multibyte_to_wstring("abc", 936), L"") << "a code page this system does not know";
}

TEST(str_utls, wstring_to_multibyte_encodes_utf8_in_both_code_pages) {
  struct conversion {
    std::wstring wide;
    std::string narrow;
  };
  const conversion cases[] = {
      {L"", ""},
      {L"C:/velmora", "C:/velmora"},
      {L"\u6682\u65F6", "\xE6\x9A\x82\xE6\x97\xB6"},
      {std::wstring(L"a\0b", 3), "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(orvia::wstring_to_multibyte(c.wide, orvia::kCodePageUtf8), c.narrow);
    EXPECT_EQ(orvia::wstring_to_multibyte(c.wide, orvia::kCodePageAnsi), c.narrow);
  }
  EXPECT_EQ(orvia::wstring_to_multibyte(L"abc", 1252), "");
}

TEST(str_utls, split_string_keeps_empty_pieces) {
  struct split_case {
    std::string text;
    std::string separator;
    std::vector<std::string> pieces;
  };
  // A text with n separators gives n + 1 pieces, so the empty text gives one empty piece. In
  // "a<>b<>>c" the second separator takes the first '>' after '<', and the other one stays in
  // ">c".
  const split_case cases[] = {
      {"a,b,c", ",", {"a", "b", "c"}},
      {"a,b,", ",", {"a", "b", ""}},
      {"", ",", {""}},
      {",,", ",", {"", "", ""}},
      {"no separator", ",", {"no separator"}},
      {"a<>b<>>c", "<>", {"a", "b", ">c"}},
      {"aaa", "aa", {"", "a"}},  // the search resumes after the previous separator
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh vector per case is needed, because split_string adds to its output without clearing
    // it.
    std::vector<std::string> out;
    orvia::split_string(c.text, c.separator, out);
    EXPECT_EQ(out, c.pieces);
  }
}

TEST(str_utls, split_string_appends_to_what_out_holds) {
  std::vector<std::string> out = {"kept"};
  orvia::split_string("x|y", "|", out);
  EXPECT_EQ(out, (std::vector<std::string>{"kept", "x", "y"}));
}

TEST(str_utls, split_with_empty_separator_ends_with_the_whole_text) {
  std::vector<std::string> out;
  // An empty separator matches at every position, so it must be treated as no separator for the
  // call to end with one piece.
  orvia::split_string("a,b", "", out);
  EXPECT_EQ(out, (std::vector<std::string>{"a,b"}));
}

TEST(str_utls, normalize_path_changes_separators_only) {
  struct path_case {
    std::wstring path;
    std::wstring normalized;
  };
  // Letter case, a trailing slash and non-ASCII names stay as they are. The double backslash after
  // "C:" becomes one slash, and so does the "//" before "Conf".
  const path_case cases[] = {
      {L"C:\\\\Program Files\\Velmora//Conf\\Main.JSON", L"C:/Program Files/Velmora/Conf/Main.JSON"},
      {L"/data///cache", L"/data//cache"},  // one pass: three slashes become two
      {L"\\conf\\", L"/conf/"},
      {L"/resources\\env.dat", L"/resources/env.dat"},
      {L"\\\\\\x", L"/x"},  // the pair, then the single one, then the "//" they left
      {L"", L""},
      {L"\u7528\u6237\\A", L"\u7528\u6237/A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(orvia::normalize_path(c.path), c.normalized);
    // The narrow variant must agree with the wide one on the same paths in UTF-8.
    EXPECT_EQ(orvia::normalize_path_a(orvia::wstring_to_multibyte(c.path, orvia::kCodePageUtf8)),
              orvia::wstring_to_multibyte(c.normalized, orvia::kCodePageUtf8));
  }
}

TEST(str_utls, normalize_path_a_keeps_the_bytes_of_a_name_that_is_not_utf8) {
  // A detour through wide text would turn bytes such as 0xE9 and 0xFF into U+FFFD and the name
  // would no longer match its file, so the narrow variant has to work on the bytes.
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\\\data\\caf\xE9.txt", "C:/data/caf\xE9.txt"},  // Latin-1, as an old archive may hold
      {"/cache//\xFF\xFE\\x", "/cache/\xFF\xFE/x"},
      {"\xE4\xB8\\", "\xE4\xB8/"},  // a cut sequence stays as it is
  };
  for (const auto& [path, normalized] : cases) EXPECT_EQ(orvia::normalize_path_a(path), normalized);
}

TEST(str_utls, to_backslash_path_turns_every_slash) {
  // Unlike normalize_path, this keeps doubled separators: "//" becomes two backslashes.
  EXPECT_EQ(orvia::to_backslash_path(L"/a/b//c"), L"\\a\\b\\\\c");
  EXPECT_EQ(orvia::to_backslash_path(L"no slash"), L"no slash");
}

TEST(str_utls, int_to_string_prints_decimal) {
  const std::pair<int, std::string> cases[] = {
      {0, "0"}, {42, "42"}, {-7, "-7"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(orvia::int_to_string(value), text);
}

TEST(str_utls, string_to_int_reads_like_atoi) {
  // Leading white space and one sign are accepted, then digits up to the first other character. So
  // "- 5" is 0 because a space follows the sign, and "0x1F" is 0 because reading stops at the x.
  const std::pair<std::string, int> cases[] = {
      {"123", 123},  {"  -45xyz", -45}, {"\t+7", 7}, {"abc", 0},  {"", 0},
      {"- 5", 0},    {"12 34", 12},     {"0x1F", 0}, {"-0", 0},   {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(orvia::string_to_int(text), value);
  }
}

TEST(str_utls, string_to_int_clamps_instead_of_overflowing) {
  // The rows go one past each limit, and then to 23 digits, which overflow a 64-bit intermediate
  // too.
  const std::pair<std::string, int> cases[] = {
      {"2147483648", INT_MAX},
      {"99999999999999999999999", INT_MAX},
      {"-2147483649", INT_MIN},
      {"-99999999999999999999999", INT_MIN},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(orvia::string_to_int(text), value) << text;
}

// The test main fixes TZ=CST-8: local time is UTC+8 without daylight saving.
constexpr std::int64_t k20110102_080509 = 1293926709;  // 2011-01-02 08:05:09 at UTC+8

TEST(str_utls, time_to_string_pads_only_the_date) {
  // Hours, minutes and seconds have no leading zeros, so 08:05:09 prints as "8:5:9". Time 0 prints
  // as 8 o'clock because of the UTC+8 zone.
  const std::pair<std::int64_t, std::string> cases[] = {
      {k20110102_080509, "2011-01-02 8:5:9"},
      {0, "1970-01-01 8:0:0"},
      {1293983999, "2011-01-02 23:59:59"},
  };
  for (const auto& [time, text] : cases) EXPECT_EQ(orvia::time_to_string(time), text);
}

TEST(str_utls, string_to_time_reads_local_time) {
  // Failure is -1, since 0 is a valid result, for 8:00 local time on the first day. Padded and
  // unpadded fields read alike; leaving out the seconds gives a value 9 lower, and leaving out the
  // whole time one 29109 lower.
  const std::pair<std::string, std::int64_t> cases[] = {
      {"2011-01-02 8:5:9", k20110102_080509},
      {"2011-01-02 08:05:09", k20110102_080509},
      {"2011-01-02", k20110102_080509 - (8 * 3600 + 5 * 60 + 9)},  // missing fields are 0
      {"2011-1-2 8:5", k20110102_080509 - 9},
      {"1970-01-01 8:0:0", 0},
      {"1969-12-31 0:0:0", -1},  // before the runtime's range
      {"", -1},
      {"garbage", -1},
      {"3001-01-02 0:0:0", -1},  // after it
      {"2011-99999999999-1 0:0:0", -1},
  };
  for (const auto& [text, time] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(orvia::string_to_time(text), time);
  }
  EXPECT_EQ(orvia::string_to_time(orvia::time_to_string(k20110102_080509)), k20110102_080509);
}

TEST(str_utls, current_time_is_seconds_since_1970) {
  const std::int64_t now = orvia::current_time();
  // The limits also rule out -1 and a count in milliseconds, which would lie far beyond the year
  // 2200.
  EXPECT_GT(now, orvia::string_to_time("2020-01-01 0:0:0"));
  EXPECT_LT(now, orvia::string_to_time("2200-01-01 0:0:0"));
}

TEST(str_utls, url_encode_keeps_letters_and_digits_only) {
  // Each byte is encoded by itself, with upper-case hex digits, so one three-byte character
  // becomes three escapes. A space becomes '+', and even "-._~", which many encoders leave alone,
  // is escaped.
  const std::pair<std::string, std::string> cases[] = {
      {"abcXYZ019", "abcXYZ019"},
      {"a b", "a+b"},
      {"\xE4\xB8\xAD", "%E4%B8%AD"},
      {"-._~", "%2D%2E%5F%7E"},
      {"k=v&x", "k%3Dv%26x"},
      {std::string("\0\n", 2), "%00%0A"},
      {"", ""},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(orvia::url_encode(text), encoded);
}

}  // namespace
