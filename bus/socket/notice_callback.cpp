#include "bus/socket/notice_callback.h"

namespace orvia {

std::pair<std::wstring, std::wstring> split_notice_callback(std::wstring_view posted) {
  // The last marker, as a greedy "(.*)@CALL_BACK@(.*)" over the whole text
  // would find it.
  const size_t at = posted.rfind(notice_callback_marker);
  if (at == std::wstring_view::npos) return {std::wstring(posted), std::wstring()};
  return {std::wstring(posted.substr(0, at)), std::wstring(posted.substr(at + notice_callback_marker.size()))};
}

}  // namespace orvia
