// Feeds arbitrary bytes, as the UTF-16LE text of a WM_COPYDATA that another
// process sends the launcher, to its reading of a new-tab request: it may
// only refuse (with a reason) or give a request whose account text fits the
// child's command line and reads back as a request of the same account; it
// never throws or crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "launcher/new_item_request.h"
#include "platform/winmsg/copy_data_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = platform::text_from_copy_data(data, size);
  std::string why;
  const auto request = kestin::read_new_item_request(text, &why);
  if (!request) {
    if (why.empty()) std::abort();
    return 0;
  }
  if (!kestin::fits_command_line(request->account_text)) std::abort();
  const auto again = kestin::read_new_item_request(L"OPEN_NEW_ITEM@" + request->account_text);
  if (!again || again->account_text != request->account_text || again->caption != request->caption) std::abort();
  return 0;
}
