#include "common/scan_ints.h"

#include <climits>

namespace orvia {
namespace {

// The white space of the C locale, which atoi and sscanf skip.
bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool read_int(std::string_view text, std::size_t& pos, int& value) {
  std::size_t i = pos;
  while (i < text.size() && is_c_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !is_digit(text[i])) return false;
  // Stop growing once past the limit; the magnitude of INT_MIN is one above
  // INT_MAX, so the limit depends on the sign.
  long long number = 0;
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    if (number <= limit) number = number * 10 + (text[i] - '0');
  }
  if (number > limit) number = limit;
  value = static_cast<int>(negative ? -number : number);
  pos = i;
  return true;
}

int scan_ints(std::string_view text, std::string_view separators, int* values, int count) {
  std::size_t pos = 0;
  for (int field = 0; field < count; ++field) {
    if (field > 0) {
      const char separator = field - 1 < static_cast<int>(separators.size()) ? separators[field - 1] : ' ';
      if (separator == ' ') {
        while (pos < text.size() && is_c_space(text[pos])) ++pos;
      } else if (pos < text.size() && text[pos] == separator) {
        ++pos;
      } else {
        return field;
      }
    }
    if (!read_int(text, pos, values[field])) return field;
  }
  return count;
}

}  // namespace orvia
