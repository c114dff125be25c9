// The token scanners and the chunk-size reader.
#include <gtest/gtest.h>

#include <string>

#include "http/parse_base.h"

namespace {

// A buffer holding `text` followed by the end mark, as a machine keeps it.
struct buffer {
  explicit buffer(const std::string& text) : bytes(64) {
    for (char c : text) bytes.push_back(c);
    bytes.push_back(0);
  }
  http::pos_t begin() { return bytes.begin(); }
  // Relies on the constructor pushing the zero last; the scanners treat this position as an
  // exclusive end, so the zero never becomes part of a token.
  http::pos_t end_mark() { return bytes.end() - 1; }
  http::walle_base::in_buf_t bytes;
};

TEST(parse_base, end_parse_with_one_byte) {
  buffer b("GET /");
  http::pos_t pos = b.begin();
  std::string text;
  EXPECT_TRUE(http::end_parse(pos, b.end_mark(), text, http::BLANK));
  EXPECT_EQ(text, "GET");
  // The blank is consumed but kept out of the text, so the next scan starts right on the following
  // token.
  EXPECT_EQ(*pos, '/');
  std::string rest;
  // Without a delimiter the scan still hands over what it read and moves to the end mark; only the
  // result tells a finished token from a partial one.
  EXPECT_FALSE(http::end_parse(pos, b.end_mark(), rest, http::BLANK));
  EXPECT_EQ(rest, "/");
  EXPECT_EQ(pos, b.end_mark());
}

TEST(parse_base, two_byte_delimiter_waits_for_its_second_byte) {
  struct row {
    const char* input;
    bool found;
    const char* text;
    std::size_t consumed;
  };
  // An unfinished scan holds back its last byte, which might begin the delimiter: "abc" yields
  // "ab" with 2 consumed, and "abc\r" leaves the CR unread. A CR followed by another byte is plain
  // text, so "a\rb\r\n" consumes 3 + 2 = 5.
  const row rows[] = {
      {"abc\r\nx", true, "abc", 5}, {"abc\r", false, "abc", 3}, {"abc", false, "ab", 2},
      {"\r\n", true, "", 2},        {"a\rb\r\n", true, "a\rb", 5}, {"", false, "", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.input);
    buffer b(r.input);
    http::pos_t pos = b.begin();
    std::string text;
    EXPECT_EQ(http::end_parse(pos, b.end_mark(), text, http::END_LINE), r.found);
    EXPECT_EQ(text, r.text);
    EXPECT_EQ(static_cast<std::size_t>(pos - b.begin()), r.consumed);
  }
}

TEST(parse_base, end_parse_either_names_the_delimiter_found) {
  struct row {
    const char* input;
    int found;
    const char* text;
  };
  // The result is 1 for the single byte, 2 for the line end and 0 for neither. With 0 the last
  // byte stays unread, as "200" giving "20" shows.
  const row rows[] = {{"200 OK", 1, "200"}, {"200\r\nX", 2, "200"}, {"200", 0, "20"},
                      {"Host:h", 1, "Host"}, {"\r\n", 2, ""},       {"20", 0, "2"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.input);
    buffer b(r.input);
    http::pos_t pos = b.begin();
    std::string text;
    // Rows with a colon are scanned like a header name, the others like a status code ended by a
    // blank.
    const char first = std::string(r.input).find(':') != std::string::npos ? ':' : http::BLANK;
    EXPECT_EQ(http::end_parse_either(pos, b.end_mark(), text, first, http::END_LINE), r.found);
    EXPECT_EQ(text, r.text);
  }
}

TEST(parse_base, chunk_size_lines) {
  struct row {
    const char* line;
    bool ok;
    unsigned size;
  };
  // Sizes are hexadecimal, so "1a" is 16 + 10 = 26. The limit of 0x7fffffff applies to the value
  // and not to the digit count, which is why a long run of leading zeros passes. A blank after the
  // size is accepted only when an extension follows: "a ;x" is 10, "a " is refused.
  const row rows[] = {{"1a", true, 26},
                      {"1A;name=value", true, 26},
                      {" 10", false, 0},
                      {"0", true, 0},
                      {"7fffffff", true, 0x7fffffffu},
                      {"80000000", false, 0},
                      {"", false, 0},
                      {"zz", false, 0},
                      {";ext", false, 0},
                      {"-1", false, 0},
                      {"00000000000001", true, 1},
                      {"a ", false, 0},
                      {"a ;x", true, 10},
                      {"a;x=\"y\\\"z\"", true, 10},
                      {"a;x=", false, 0},
                      {"a;x=\"y", false, 0},
                      {"0x5", false, 0},
                      {"2 erf", false, 0},
                      {"a;x;y=z\t;\tw", true, 10},
                      {"a;x y", false, 0},
                      {"a\r", false, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    // No row expects 12345, so an accepted line that left size unwritten would fail.
    unsigned size = 12345;
    EXPECT_EQ(http::read_chunk_size(r.line, size), r.ok);
    // After a refusal the value of size is left unchecked, so callers should not rely on it.
    if (r.ok) {
      EXPECT_EQ(size, r.size);
    }
  }
}

// Trimming works in place on both ends and keeps inner blanks; text made only of blanks and tabs
// becomes empty.
TEST(parse_base, trim_blanks_cuts_blanks_and_tabs) {
  const std::pair<const char*, const char*> rows[] = {
      {" \tv w\t ", "v w"}, {"v", "v"}, {" \t ", ""}, {"", ""}};
  for (const auto& r : rows) {
    std::string text = r.first;
    http::trim_blanks(text);
    EXPECT_EQ(text, r.second);
  }
}

}  // namespace
