// Feeds arbitrary text, as 7zr could print it for a hostile package, to the
// entry check that runs before unpacking: it must never crash, and an entry
// it lets through must stay inside the destination folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "core/cube/archive_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string listing(reinterpret_cast<const char*>(data), size);
  if (!orvia::unsafe_archive_entry(listing).empty()) return 0;
  // Every path the check accepted, with '\' read as a separator, stays
  // below the destination.
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("Path = ", 0) != 0) continue;
    std::string path = line.substr(7);
    if (!path.empty() && path.back() == '\r') path.pop_back();
    for (char& c : path)
      if (c == '\\') c = '/';
    const std::filesystem::path inside = (std::filesystem::path("/dest") / path).lexically_normal();
    const std::string text = inside.string();
    if (text != "/dest" && text != "/dest/" && text.rfind("/dest/", 0) != 0) std::abort();
  }
  return 0;
}
