// Feeds arbitrary texts, as a cube posts them, to the socket's callback
// split: content, marker and callback put together give the text again,
// and the callback never holds the marker (the split is at the last one).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bus/socket/notice_callback.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring posted = platform::utf8_to_wide(std::string(reinterpret_cast<const char*>(data), size));
  const auto [content, callback] = orvia::split_notice_callback(posted);
  const std::wstring marker(orvia::notice_callback_marker);
  if (posted.find(marker) == std::wstring::npos) {
    if (content != posted || !callback.empty()) std::abort();
    return 0;
  }
  if (content + marker + callback != posted) std::abort();
  if ((marker + callback).find(marker, 1) != std::wstring::npos) std::abort();
  return 0;
}
