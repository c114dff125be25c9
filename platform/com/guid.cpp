/*
 * Converts GUIDs to and from their braced text. Parsing checks length and punctuation first, so
 * that read_hex() can index the text without bounds checks, then fills the fields group by group.
 */
#include "platform/com/guid.h"

#include <cstdio>

namespace platform {
namespace {

int hex_digit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Reads `count` digits at `at` into `value`; false when one is no digit.
bool read_hex(std::wstring_view text, size_t at, size_t count, std::uint64_t& value) {
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    const int digit = hex_digit(text[at + i]);
    if (digit < 0) return false;
    // Each digit moves the earlier ones up four bits: "1F" gives 1, then 1 * 16 + 15 = 31. Callers
    // ask for 8 digits at most, well within 64 bits.
    value = (value << 4) | static_cast<std::uint64_t>(digit);
  }
  return true;
}

}  // namespace

std::optional<GUID> guid_from_string(std::wstring_view text) {
  // {01234567-0123-0123-0123-0123456789AB}: 38 characters.
  if (text.size() != 38 || text[0] != L'{' || text[37] != L'}') return std::nullopt;
  if (text[9] != L'-' || text[14] != L'-' || text[19] != L'-' || text[24] != L'-') return std::nullopt;
  GUID id{};
  std::uint64_t value = 0;
  if (!read_hex(text, 1, 8, value)) return std::nullopt;
  id.Data1 = static_cast<std::uint32_t>(value);
  if (!read_hex(text, 10, 4, value)) return std::nullopt;
  id.Data2 = static_cast<std::uint16_t>(value);
  if (!read_hex(text, 15, 4, value)) return std::nullopt;
  id.Data3 = static_cast<std::uint16_t>(value);
  // Data4: two bytes before the last dash, six after it.
  static const size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  // Bytes are taken in text order, two digits each; the step from 22 to 25 jumps the dash at 24. A
  // tail of "-0123-4567..." gives 0x01, 0x23, 0x45, 0x67.
  for (int i = 0; i < 8; ++i) {
    if (!read_hex(text, kByteAt[i], 2, value)) return std::nullopt;
    id.Data4[i] = static_cast<std::uint8_t>(value);
  }
  return id;
}

std::wstring guid_to_string(const GUID& id) {
  // 38 characters and the zero that snprintf adds; the returned string leaves that zero out.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id.Data1, id.Data2, id.Data3,
                id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  return std::wstring(text, text + 38);
}

}  // namespace platform
