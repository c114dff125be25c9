/*
 * Supplies the paths, the address and the checks that the download relies on. The version check
 * must come before the address is built, since build_installer_url inserts the text as it is.
 */
#include "updater/update_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cwctype>

#include "common/install_folders.h"
#include "common/build_tree.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace pallisk {

std::wstring get_data_home(const std::wstring& folder, const std::wstring& file_name) {
  return orvia::folder_under(orvia::installed_data_home(), L"\\" + folder + L"\\" + file_name);
}

bool is_dotted_version(const std::wstring& version) {
  int fields = 1;
  int digits = 0;
  for (wchar_t c : version) {
    if (c == L'.') {
      if (digits == 0) return false;
      ++fields;
      digits = 0;
    } else if (c >= L'0' && c <= L'9') {
      // Nine digits at most keep a field within a 32-bit integer.
      if (++digits > 9) return false;
    } else {
      return false;
    }
  }
  return fields == 4 && digits > 0;
}

std::string build_installer_url(const std::string& setup_addr, const std::wstring& version,
                                const std::string& channel) {
  if (setup_addr.empty()) return std::string();
  const std::size_t slash = setup_addr.rfind('/');
  const std::string base = slash == std::string::npos ? setup_addr : setup_addr.substr(0, slash);
  return base + "/velmora-" + platform::wide_to_utf8(version) + "-" + channel + "-common.exe";
}

std::string make_private_folder(const std::string& folder) {
  try {
    orvia::make_folder(platform::utf8_to_wide(folder));
  } catch (const std::exception& e) {
    return e.what();
  }
  struct stat info {};
  // lstat does not follow a symbolic link, so a link to a folder fails the next test.
  if (::lstat(folder.c_str(), &info) != 0) return "cannot read " + folder;
  if (!S_ISDIR(info.st_mode)) return folder + " is not a folder";
  if (info.st_uid != ::getuid()) return folder + " belongs to another user";
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return folder + " may be written by others";
  return std::string();
}

}  // namespace pallisk
