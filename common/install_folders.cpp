#include "common/install_folders.h"

#include <sys/stat.h>

#include <boost/filesystem.hpp>
#include <cerrno>

#include "common/str_utls.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace orvia {

std::wstring folder_under(const std::wstring& home, const std::wstring& sub) {
  return normalize_path(home + sub);
}

void make_folder(const std::wstring& folder) {
  std::string path = platform::native_path(folder);
  // "a/b/" names the folder "a/b".
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return;
  // Each missing folder on the way is made for the user alone (0700): the
  // data home holds the user's configuration, cached replies and logs. A
  // file where a folder belongs is reported rather than passed over, or
  // every later write below it would fail.
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    if (::mkdir(part.c_str(), 0700) != 0) {
      const int error = errno;
      struct stat info {};
      if (error != EEXIST || ::stat(part.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw boost::filesystem::filesystem_error(
            "make_folder: cannot create the folder", boost::filesystem::path(part),
            boost::system::error_code(error == EEXIST ? ENOTDIR : error, boost::system::system_category()));
      }
    }
    if (end == std::string::npos) break;
  }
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
