// Feeds arbitrary bytes, as the cloud's version text (UTF-8), to the
// updater's version check and address builder: a text that passes must be
// four dotted numbers, and its address must be the download folder's with
// exactly that text in the file name, so nothing the cloud sends can lead
// the download elsewhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/text.h"
#include "updater/update_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::wstring version = platform::utf8_to_wide(text);
  if (!pallisk::is_dotted_version(version)) return 0;
  int dots = 0;
  for (wchar_t c : version) {
    if (c == L'.') {
      ++dots;
    } else if (c < L'0' || c > L'9') {
      std::abort();
    }
  }
  if (dots != 3) std::abort();
  const std::string url = pallisk::build_installer_url("https://dl.example/vl/velmora-setup.exe", version, "release");
  if (url != "https://dl.example/vl/velmora-" + platform::wide_to_utf8(version) + "-release-common.exe") std::abort();
  return 0;
}
