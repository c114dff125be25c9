#include "common/str_utls.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>

#include "common/scan_ints.h"
#include "platform/text.h"

namespace orvia {
namespace {

bool is_utf8_page(unsigned code_page) { return code_page == kCodePageAnsi || code_page == kCodePageUtf8; }

// Replaces every occurrence of `from` by `to` in one left-to-right pass: text
// produced by a replacement is not looked at again.
template <class String>
String replace_all(const String& text, const String& from, const String& to) {
  String out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t hit = text.find(from); hit != String::npos; hit = text.find(from, start)) {
    out.append(text, start, hit - start);
    out += to;
    start = hit + from.size();
  }
  out.append(text, start, String::npos);
  return out;
}

}  // namespace

std::wstring multibyte_to_wstring(const std::string& text, unsigned code_page) {
  if (!is_utf8_page(code_page)) return std::wstring();
  // The conversion counts its input up to a terminator, as the system's did.
  return platform::utf8_to_wide(std::string_view(text.c_str()));
}

std::string wstring_to_multibyte(const std::wstring& text, unsigned code_page) {
  if (!is_utf8_page(code_page)) return std::string();
  return platform::wide_to_utf8(std::wstring_view(text.c_str()));
}

void split_string(const std::string& text, std::string separator, std::vector<std::string>& out) {
  // An empty separator would match at the same place for ever.
  if (separator.empty()) {
    out.push_back(text);
    return;
  }
  std::size_t start = 0;
  for (std::size_t hit = text.find(separator); hit != std::string::npos; hit = text.find(separator, start)) {
    out.push_back(text.substr(start, hit - start));
    start = hit + separator.size();
  }
  out.push_back(text.substr(start));
}

// The three designed passes, each over what the previous one left, so that
// "///" becomes "//". The design then lower-cases the path; the file system
// here tells case apart, so case is kept.
std::wstring normalize_path(std::wstring path) {
  path = replace_all<std::wstring>(path, L"\\\\", L"/");
  path = replace_all<std::wstring>(path, L"\\", L"/");
  return replace_all<std::wstring>(path, L"//", L"/");
}

// The same passes straight over the bytes: "\\" and "/" never occur inside
// a multi-byte UTF-8 sequence, and a trip through wide text would replace
// the bytes of a name that is not valid UTF-8 (Linux allows any) by U+FFFD
// and so name another file.
std::string normalize_path_a(std::string path) {
  path = replace_all<std::string>(path, "\\\\", "/");
  path = replace_all<std::string>(path, "\\", "/");
  return replace_all<std::string>(path, "//", "/");
}

std::wstring to_backslash_path(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

std::string int_to_string(int value) { return std::to_string(value); }

int string_to_int(const std::string& text) {
  std::size_t pos = 0;
  int value = 0;
  read_int(text, pos, value);
  return value;
}

std::string time_to_string(std::int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) return std::string();
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %d:%d:%d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::int64_t string_to_time(const std::string& text) {
  int fields[6] = {0, 0, 0, 0, 0, 0};  // year, month, day, hour, minute, second
  scan_ints(text, "-- ::", fields, 6);
  // The designed runtime's 64-bit mktime knows 1970 to the end of 3000 and
  // answers -1 outside; so does this one, whatever the C library here knows.
  constexpr std::int64_t kLastSecond = 32535215999;  // 3000-12-31 23:59:59 UTC
  if (fields[0] < 1969 || fields[0] > 3001) return -1;
  std::tm local{};
  local.tm_year = fields[0] - 1900;
  local.tm_mon = fields[1] == INT_MIN ? INT_MIN : fields[1] - 1;
  local.tm_mday = fields[2];
  local.tm_hour = fields[3];
  local.tm_min = fields[4];
  local.tm_sec = fields[5];
  local.tm_isdst = 0;
  const std::time_t t = std::mktime(&local);
  if (t == static_cast<std::time_t>(-1) || t < 0 || t > kLastSecond) return -1;
  return static_cast<std::int64_t>(t);
}

std::int64_t current_time() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string url_encode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) {
      out.push_back(c);
    } else if (byte == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

}  // namespace orvia
