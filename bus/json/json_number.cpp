#include "bus/json/json_number.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace json {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char* skip_digits(const char* p, const char* last) {
  while (p != last && is_digit(*p)) ++p;
  return p;
}

// For a number out of the double range: true when it is too large, false
// when too small. The decimal position of its first non-zero digit plus its
// exponent tells the two apart, as the range ends lie hundreds of powers of
// ten away from 1.
bool beyond_largest(const char* p, const char* last) {
  std::int64_t position = 0;  // of the first non-zero digit; 1 for the ones digit
  bool seen_non_zero = false;
  const char* digits = p;
  p = skip_digits(p, last);
  for (const char* d = digits; d != p; ++d) {
    if (seen_non_zero) {
      ++position;
    } else if (*d != '0') {
      seen_non_zero = true;
      position = 1;
    }
  }
  if (p != last && *p == '.') {
    for (++p; p != last && is_digit(*p); ++p) {
      if (seen_non_zero) continue;
      if (*p != '0') seen_non_zero = true;
      else --position;
    }
  }
  std::int64_t exponent = 0;
  if (p != last && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool negative = p != last && *p == '-';
    if (p != last && (*p == '+' || *p == '-')) ++p;
    constexpr std::int64_t cap = std::int64_t(1) << 40;
    for (; p != last && is_digit(*p); ++p) {
      if (exponent < cap) exponent = exponent * 10 + (*p - '0');
    }
    if (negative) exponent = -exponent;
  }
  return position + exponent > 0;
}

}  // namespace

bool scan_number(const char* first, const char* last, number_lexeme& out) {
  const char* p = first;
  bool negative = false;
  if (p != last && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // The whole part is accumulated while it can still fit in 32 bits; past
  // 2^31 it only counts digits (leading zeros never end the accumulation).
  constexpr std::uint64_t int_limit = std::uint64_t(1) << 31;
  std::uint64_t magnitude = 0;
  const char* whole = p;
  for (; p != last && is_digit(*p); ++p) {
    if (magnitude <= int_limit) magnitude = magnitude * 10 + (*p - '0');
  }
  const bool has_whole_digits = p != whole;
  bool has_point = false;
  bool has_fraction_digits = false;
  if (p != last && *p == '.') {
    has_point = true;
    const char* fraction = ++p;
    p = skip_digits(p, last);
    has_fraction_digits = p != fraction;
  }
  if (!has_whole_digits && !has_fraction_digits) return false;
  bool has_exponent = false;
  if (p != last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q != last && (*q == '+' || *q == '-')) ++q;
    const char* exponent_digits = q;
    q = skip_digits(q, last);
    if (q != exponent_digits) {
      has_exponent = true;
      p = q;
    }
  }
  out.first = first;
  out.last = p;
  out.is_int = !has_point && !has_exponent && magnitude <= int_limit - (negative ? 0 : 1);
  out.int_value = 0;
  if (out.is_int) {
    out.int_value = negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude)) : static_cast<int>(magnitude);
  }
  return true;
}

double read_double(const char* first, const char* last) {
  const bool negative = first != last && *first == '-';
  if (first != last && *first == '+') ++first;  // from_chars takes no '+'
  double value = 0;
  const std::from_chars_result result = std::from_chars(first, last, value);
  if (result.ec != std::errc::result_out_of_range) return value;
  const char* digits = first + (negative ? 1 : 0);
  const double magnitude = beyond_largest(digits, last) ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -magnitude : magnitude;
}

}  // namespace json
