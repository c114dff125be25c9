#include "http/parse_base.h"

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

bool read_chunk_size(const std::string& line, unsigned& size) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  unsigned long long value = 0;
  std::size_t digits = 0;
  for (; i < line.size(); ++i, ++digits) {
    const char c = line[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      break;
    }
    value = value * 16 + static_cast<unsigned>(digit);
    if (value > kMaxChunkSize) return false;
  }
  if (digits == 0) return false;
  size = static_cast<unsigned>(value);
  return true;
}

void trim_blanks(std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  const std::size_t last = text.find_last_not_of(" \t");
  text.erase(last + 1);
  text.erase(0, first);
}

void check_parse(bool ok, const char* express, const char* function, int line, const wchar_t* message) {
  if (!ok) orvia::check_true<orvia::http_parse_err>(false, message, express, function, line);
}

}  // namespace http
