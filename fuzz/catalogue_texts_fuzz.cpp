// Feeds arbitrary keys and versions, as a catalogue could send them, to the
// version comparison and the file-name test: the comparison must be
// antisymmetric and never crash, and a text found safe must never lead a
// file name out of its folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/version_utls.h"
#include "core/cube/cube_names.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = bytes.find('\n');
  const std::wstring a = platform::utf8_to_wide(bytes.substr(0, cut));
  const std::wstring b = cut == std::string::npos ? std::wstring() : platform::utf8_to_wide(bytes.substr(cut + 1));

  const int forward = orvia::compare_version_parts(a, b);
  const int backward = orvia::compare_version_parts(b, a);
  if ((forward > 0) != (backward < 0) || (forward == 0) != (backward == 0)) std::abort();
  if (orvia::compare_version_parts(a, a) != 0) std::abort();

  if (orvia::is_safe_catalogue_text(a) && orvia::is_safe_catalogue_text(b)) {
    const std::string name = platform::wide_to_utf8(orvia::cube_key_version(a, b) + L".jpg");
    const std::filesystem::path inside = std::filesystem::path("/icons") / name;
    if (inside.lexically_normal().parent_path() != "/icons") std::abort();
  }
  return 0;
}
