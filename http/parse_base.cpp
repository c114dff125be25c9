/*
 * Scans tokens out of received bytes and judges whether the collected text is well formed. The
 * scanners move the caller's position and append to its string; they keep nothing between calls,
 * so the progress of a scan lies in those two arguments alone. The checks read finished text, or
 * in two cases a piece that more data may still complete, and check_parse turns a failed check
 * into an exception.
 */
#include "http/parse_base.h"

#include <cstring>

#include "common/orvia_err.h"

namespace http {

const char* const END_LINE = "\r\n";

bool end_parse(pos_t& pos, pos_t end, std::string& text, char delimiter) {
  while (pos != end) {
    const char c = *pos;
    ++pos;
    if (c == delimiter) return true;
    text.push_back(c);
  }
  return false;
}

// When the data ends, the last byte is neither stored nor consumed: from "ab\r" the text gets "ab"
// and pos rests on the CR, so a later call can still pair it with the LF.
bool end_parse(pos_t& pos, pos_t end, std::string& text, const char* delimiter) {
  if (pos == end) return false;
  pos_t next = pos;
  ++next;
  while (next != end) {
    const char c = *pos;
    if (c == delimiter[0] && *next == delimiter[1]) {
      pos = ++next;
      return true;
    }
    text.push_back(c);
    pos = next;
    ++next;
  }
  return false;
}

// With "GET " at the very end of the data the result is 0, although the blank is there; one byte
// more and it is 1, with pos right after the blank.
int end_parse_either(pos_t& pos, pos_t end, std::string& text, char first, const char* second) {
  if (pos == end) return 0;
  pos_t next = pos;
  ++next;
  while (next != end) {
    const char c = *pos;
    if (c == first) {
      pos = next;
      return 1;
    }
    if (c == second[0] && *next == second[1]) {
      pos = ++next;
      return 2;
    }
    text.push_back(c);
    pos = next;
    ++next;
  }
  return 0;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool read_chunk_size(const std::string& line, unsigned& size) {
  const std::size_t n = line.size();
  std::size_t i = 0;
  unsigned long long value = 0;
  for (; i < n && hex_digit(line[i]) >= 0; ++i) {
    value = value * 16 + static_cast<unsigned>(hex_digit(line[i]));
    // Tested after each digit, so value is at most 0x7fffffff before the next multiplication and
    // cannot overflow, however many digits come: "80000000" fails at its eighth.
    if (value > kMaxChunkSize) return false;
  }
  if (i == 0) return false;
  const auto skip_blanks = [&](std::size_t j) {
    while (j < n && is_blank(line[j])) ++j;
    return j;
  };
  const auto skip_token = [&](std::size_t j) {
    while (j < n && is_tchar(line[j])) ++j;
    return j;
  };
  while (i < n) {
    std::size_t j = skip_blanks(i);
    // Blanks must lead to a ";": "1a ;x" gives 26, but "1a " is refused.
    if (j == n || line[j] != ';') return false;
    j = skip_blanks(j + 1);
    i = skip_token(j);
    if (i == j) return false;
    j = skip_blanks(i);
    // An extension without a value leaves i right behind its name, and the next round again
    // demands a ";" there.
    if (j == n || line[j] != '=') continue;
    j = skip_blanks(j + 1);
    if (j < n && line[j] == '"') {
      // quoted-string: field bytes but a quote or a backslash, or a backslash and any field byte
      for (++j;; ++j) {
        if (j == n || !is_field_byte(line[j])) return false;
        if (line[j] == '"') break;
        // The extra step passes the escaped byte, so an escaped quote does not end the string.
        if (line[j] == '\\' && (++j == n || !is_field_byte(line[j]))) return false;
      }
      i = j + 1;
    } else {
      i = skip_token(j);
      if (i == j) return false;
    }
  }
  size = static_cast<unsigned>(value);
  return true;
}

bool field_name_so_far(const std::string& text, bool blanks_after) {
  std::size_t i = 0;
  while (i < text.size() && is_tchar(text[i])) ++i;
  if (i == text.size()) return true;
  if (!blanks_after || i == 0) return false;
  while (i < text.size() && is_blank(text[i])) ++i;
  return i == text.size();
}

bool field_value_ok(const std::string& text) {
  for (char c : text) {
    if (!is_field_byte(c)) return false;
  }
  return true;
}

bool field_line_ok(const std::string& line) {
  const std::size_t colon = line.find(':');
  return colon != std::string::npos && is_token(line.substr(0, colon)) && field_value_ok(line.substr(colon + 1));
}

bool version_matches(const std::string& text, const char* pattern, bool so_far) {
  const std::size_t size = std::strlen(pattern);
  // The length test also keeps the loop below inside the pattern.
  if (text.size() > size || (!so_far && text.size() != size)) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (pattern[i] == '#' ? text[i] < '0' || text[i] > '9' : text[i] != pattern[i]) return false;
  }
  return true;
}

void trim_blanks(std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  const std::size_t last = text.find_last_not_of(" \t");
  // The tail goes first, because cutting the front would shift the index in last.
  text.erase(last + 1);
  text.erase(0, first);
}

void check_parse(bool ok, const char* express, const char* function, int line, const wchar_t* message) {
  if (!ok) orvia::check_true<orvia::http_parse_err>(false, message, express, function, line);
}

}  // namespace http
