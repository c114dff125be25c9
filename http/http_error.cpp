/*
 * Gives the proxy's error values their texts and hands out the shared category.
 */
#include "http/http_error.h"

namespace http {

std::string http_error::message(int value) const {
  switch (value) {
    case empty_data: return "empty data";
    case timeout: return "timeout";
    case parse_failed: return "parse error";
    case head_too_long: return "head too long";
    case refused_target: return "refused target";
    case stalled: return "stalled";
    case not_carried: return "method not carried";
    default: return "unknow error";
  }
}

// Boost compares such categories by address, so every code must refer to this one static object;
// with a second instance equal values would compare unequal.
const http_error& http_category() {
  static const http_error category;
  return category;
}

}  // namespace http
