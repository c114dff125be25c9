// The callback that a cube attaches to a notice's content.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace orvia {

// The marker between a posted content and its callback.
inline constexpr std::wstring_view notice_callback_marker = L"@CALL_BACK@";

// Splits `posted` at its last marker into (content, callback); without a
// marker, (posted, ""). Linear in the text's length.
std::pair<std::wstring, std::wstring> split_notice_callback(std::wstring_view posted);

}  // namespace orvia
