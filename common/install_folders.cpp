#include "common/install_folders.h"

#include <boost/filesystem.hpp>

#include "common/str_utls.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace orvia {

std::wstring folder_under(const std::wstring& home, const std::wstring& sub) {
  return normalize_path(home + sub);
}

void make_folder(const std::wstring& folder) {
  std::string path = platform::native_path(folder);
  // "a/b/" names the folder "a/b"; the trailing separator would make the
  // library create "a/b/." as a last step.
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // A file where the folder belongs would otherwise pass as the folder and
  // make every later write below it fail; create_directories reports it.
  if (!boost::filesystem::exists(path) || !boost::filesystem::is_directory(path))
    boost::filesystem::create_directories(path);
}

void make_folder_for(const std::wstring& path) {
  const std::string native = platform::native_path(path);
  if (boost::filesystem::is_directory(native)) return;
  const std::string parent = platform::folder_of(native);
  if (!parent.empty() && !boost::filesystem::exists(parent)) make_folder(platform::utf8_to_wide(parent));
}

std::wstring common_cache_path() {
  // Built afresh on every call and returned by value: no shared state, so no
  // race between threads.
  const std::wstring folder = folder_under(platform::common_appdata_folder(), L"\\velmora\\cache\\");
  make_folder(folder);
  return folder;
}

}  // namespace orvia
