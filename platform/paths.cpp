/*
 * Derives folders from the environment, finds the files of running code and rewrites path and file
 * names. An empty variable counts as unset throughout. The folder functions just compute a string,
 * except runtime_folder(), which creates its folder and checks it on each call. runtime_file_for()
 * goes through that check too, so it gives no path into a folder that fails it.
 */
#include "platform/paths.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "platform/text.h"

namespace platform {
namespace {

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string home_folder() {
  std::string home = env_or_empty("HOME");
  return home.empty() ? std::string("/") : home;
}

bool ends_with_no_case(std::wstring_view text, std::wstring_view suffix) {
  // Must come first: with a shorter text, the unsigned subtraction in the index below would wrap.
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (std::towlower(text[text.size() - suffix.size() + i]) != std::towlower(suffix[i])) return false;
  }
  return true;
}

}  // namespace

std::string native_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '\\') c = '/';
    // The test looks at what was already written, after backslashes were turned, so mixed runs
    // collapse as well: "a\/b" becomes "a/b".
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  return out;
}

std::string native_path(std::wstring_view path) { return native_path(wide_to_utf8(path)); }

std::wstring common_appdata_folder() {
  std::string folder = env_or_empty("VELMORA_COMMON_APPDATA");
  if (folder.empty()) folder = env_or_empty("XDG_DATA_HOME");
  if (folder.empty()) folder = home_folder() + "/.local/share";
  return utf8_to_wide(folder);
}

std::wstring templates_folder() {
  std::string folder = env_or_empty("VELMORA_TEMPLATES");
  if (!folder.empty()) return utf8_to_wide(folder);
  // Logs are state, and ~/Templates is the desktop's folder of document
  // templates, which a user does not expect to fill with logs.
  std::string state = env_or_empty("XDG_STATE_HOME");
  if (state.empty()) state = home_folder() + "/.local/state";
  return utf8_to_wide(state + "/velmora/logs");
}

std::string user_config_folder() {
  std::string folder = env_or_empty("XDG_CONFIG_HOME");
  if (folder.empty()) folder = home_folder() + "/.config";
  return folder;
}

std::string runtime_folder() {
  std::string base = env_or_empty("XDG_RUNTIME_DIR");
  std::string folder = base.empty() ? "/tmp/velmora-" + std::to_string(::getuid()) : base + "/velmora";
  // An existing entry is accepted here because the folder normally remains from an earlier run;
  // the checks below decide whether it may be used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw runtime_folder_error("cannot create runtime folder " + folder + ": " + std::strerror(errno));
  }
  struct stat info {};
  // lstat does not follow a symbolic link, so a link under this name fails the folder test below
  // even when it points to a folder.
  if (::lstat(folder.c_str(), &info) != 0) {
    throw runtime_folder_error("cannot read runtime folder " + folder + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
    throw runtime_folder_error("runtime folder " + folder + " is not a folder of this user");
  }
  // The mask covers the bits of group and others: mode 0700 leaves 0 and passes, while 0750 leaves
  // 050 and is refused.
  if ((info.st_mode & 077) != 0) {
    throw runtime_folder_error("runtime folder " + folder + " is open to other users");
  }
  return folder;
}

std::string own_program_path() {
  std::string buffer(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0) return std::string();
  // readlink writes no terminator, so its return value is the one measure of the path's length;
  // this cuts off the padding zeros.
  buffer.resize(static_cast<size_t>(n));
  return buffer;
}

std::string module_path_of(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return std::string();
  std::string path = info.dli_fname;
  // The main program reports the name it was started under, which may be
  // relative; /proc knows the real file.
  if (path.find('/') == std::string::npos || path[0] != '/') {
    const std::string program = own_program_path();
    // A relative name is resolved against the current folder. realpath allocates its result, hence
    // the free below. It fails for a name that does not exist there, such as a program found
    // through PATH, and the /proc path is used instead.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved) {
      path = resolved;
      std::free(resolved);
    } else {
      path = program;
    }
  }
  return path;
}

std::string folder_of(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return std::string();
  return std::string(path.substr(0, slash));
}

std::wstring program_file_name(std::wstring_view designed_name) {
  // Just the last extension is handled, and just once: "a.dll.exe" becomes "a.dll", not "a.so".
  if (ends_with_no_case(designed_name, L".exe")) {
    return std::wstring(designed_name.substr(0, designed_name.size() - 4));
  }
  if (ends_with_no_case(designed_name, L".dll")) {
    return std::wstring(designed_name.substr(0, designed_name.size() - 4)) + L".so";
  }
  return std::wstring(designed_name);
}

std::string runtime_file_for(std::wstring_view name, std::string_view extension) {
  std::string safe;
  // The loop sees UTF-8 bytes, not characters, so a letter of two bytes becomes "__". A '/' is
  // replaced as well, which keeps the file directly inside the runtime folder.
  for (char c : wide_to_utf8(name)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    safe.push_back(plain ? c : '_');
  }
  return runtime_folder() + "/" + safe + std::string(extension);
}

}  // namespace platform
