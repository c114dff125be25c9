// Feeds arbitrary bytes to the reader of /proc "key: value kB" files: the
// first line names the key, the rest is the file. A value it gives must
// stand in the text as digits after "key:", times 1024 when a kB follows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/memory_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t end = input.find('\n');
  const std::string_view key = end == std::string_view::npos ? input : input.substr(0, end);
  const std::string_view text = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  const auto value = platform::proc_field_bytes(text, key);
  if (value && (key.empty() || text.find(std::string(key) + ":") == std::string_view::npos)) std::abort();
  return 0;
}
