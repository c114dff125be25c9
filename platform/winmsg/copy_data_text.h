// Texts carried in WM_COPYDATA records. The designed programs send wide
// texts as UTF-16LE units with their terminating zero, cbData counting bytes
// ((units + 1) * 2); wchar_t is 32 bits here, so a text is converted, never
// copied as it is in memory.
//
// Thread-safe: no state.
#pragma once

#include <string>
#include <string_view>

#include "platform/winmsg/window_types.h"

namespace platform {

// The record bytes of a wide text: UTF-16LE units and a zero unit.
std::string copy_data_utf16_text(std::wstring_view text);

// The text of a record's bytes read as UTF-16LE: up to the first zero unit
// and at most `byte_count` bytes (an odd last byte is ignored).
std::wstring text_from_copy_data(const void* bytes, std::size_t byte_count);
inline std::wstring text_from_copy_data(const COPYDATASTRUCT& record) {
  return text_from_copy_data(record.lpData, record.lpData ? record.cbData : 0);
}

}  // namespace platform
