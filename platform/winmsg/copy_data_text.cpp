/*
 * Converts wide text to zero-terminated UTF-16LE bytes and back: "A" becomes the four bytes 41 00
 * 00 00, and reading stops at the zero unit or after the last whole pair.
 */
#include "platform/winmsg/copy_data_text.h"

#include "platform/text.h"

namespace platform {

std::string copy_data_utf16_text(std::wstring_view text) {
  std::u16string units = wide_to_utf16(text);
  units.push_back(u'\0');
  return utf16_to_le_bytes(units);
}

std::wstring text_from_copy_data(const void* bytes, std::size_t byte_count) {
  const auto* at = static_cast<const unsigned char*>(bytes);
  std::u16string units;
  for (std::size_t i = 0; at && i + 1 < byte_count; i += 2) {
    const char16_t unit = static_cast<char16_t>(at[i] | (at[i + 1] << 8));
    if (unit == 0) break;
    units.push_back(unit);
  }
  return utf16_to_wide(units);
}

}  // namespace platform
