// Feeds arbitrary bytes to the registry file reader: it may only give a
// tree or throw registry_error. A tree that was read writes a file that
// reads back to the same tree and writes the same text again. Each line is
// also tried as a GUID text, which must write back as itself (up to case).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/com/guid.h"
#include "platform/registry/registry_tree.h"
#include "platform/text.h"

namespace {

void check_guid(std::string_view line) {
  const std::wstring text = platform::utf8_to_wide(line);
  const auto id = platform::guid_from_string(text);
  if (!id) return;
  const std::wstring again = platform::guid_to_string(*id);
  if (again.size() != text.size()) std::abort();
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c >= L'a' && c <= L'f') c = static_cast<wchar_t>(c - L'a' + L'A');
    if (c != again[i]) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    check_guid(text.substr(start, end - start));
    start = end + 1;
  }
  platform::registry_tree tree;
  try {
    tree = platform::registry_tree::parse(text);
  } catch (const platform::registry_error&) {
    return 0;
  }
  const std::string written = tree.write();
  const platform::registry_tree again = platform::registry_tree::parse(written);
  if (!(again == tree)) std::abort();
  if (again.write() != written) std::abort();
  return 0;
}
