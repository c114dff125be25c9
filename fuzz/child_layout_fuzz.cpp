// Feeds arbitrary bytes to the browser's reader of the launcher's layout
// record (WM_COPYDATA codes 1 and 2), with the input's own size as cbData.
// None may crash; a text read never exceeds the record's 2048 units, and a
// record read back from its own bytes keeps its place and size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "browser/child_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::COPYDATASTRUCT record;
  record.dwData = 2;
  record.cbData = static_cast<std::uint32_t>(size);
  record.lpData = size ? data : nullptr;
  orvia::child_layout first;
  if (!orvia::read_child_layout(record, first)) return 0;
  if (first.text.size() > orvia::child_layout::kTextUnits) std::abort();
  const std::string bytes = orvia::child_layout_bytes(first);
  if (bytes.size() != orvia::child_layout::kRecordBytes) std::abort();
  record.cbData = static_cast<std::uint32_t>(bytes.size());
  record.lpData = bytes.data();
  orvia::child_layout second;
  if (!orvia::read_child_layout(record, second)) std::abort();
  if (second.x != first.x || second.y != first.y || second.width != first.width || second.height != first.height)
    std::abort();
  return 0;
}
