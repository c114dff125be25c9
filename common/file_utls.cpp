#include "common/file_utls.h"

#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's own interface: empties its quarantine and gives its
// free memory back to the system.
extern "C" void __sanitizer_purge_allocator();
#endif

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "platform/text.h"

namespace orvia {
namespace fs = std::filesystem;

namespace {

bool lies_inside(const fs::path& inner, const fs::path& outer) {
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // the empty last element of a path ending in '/'
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace

bool delete_folder(const std::wstring& path) {
  const std::string native = platform::native_path(path);
  if (native.empty()) return false;
  std::error_code error;
  if (!fs::exists(fs::symlink_status(native, error))) return false;
  // remove_all removes links themselves and does not walk through them.
  fs::remove_all(native, error);
  return !error;
}

bool delete_folder_below(const std::wstring& root, const std::wstring& path) {
  fs::path base = fs::path(platform::native_path(root)).lexically_normal();
  if (!base.has_filename()) base = base.parent_path();  // "home/" is "home"
  const fs::path target = fs::path(platform::native_path(path)).lexically_normal();
  if (base.empty() || !target.is_absolute() || !base.is_absolute()) return false;
  fs::path below = target.lexically_relative(base);
  if (below.empty() || below == "." || *below.begin() == "..") return false;
  std::error_code error;
  fs::path walked = base;
  fs::path last;
  for (const fs::path& part : below) {
    if (part.empty()) continue;  // the empty last element of a path ending in '/'
    if (!last.empty()) {
      walked /= last;
      const fs::file_status status = fs::symlink_status(walked, error);
      if (error || fs::is_symlink(status) || !fs::is_directory(status)) return false;
    }
    last = part;
  }
  if (last.empty()) return false;
  return delete_folder(platform::utf8_to_wide((walked / last).string()));
}

bool copy_folder(const std::string& from, const std::string& to) {
  const fs::path source = platform::native_path(from);
  const fs::path target = platform::native_path(to);
  if (!fs::exists(source)) return false;
  if (lies_inside(fs::weakly_canonical(target), fs::weakly_canonical(source))) {
    throw fs::filesystem_error("copy_folder: target lies inside the source", source, target,
                               std::make_error_code(std::errc::invalid_argument));
  }
  if (!fs::exists(target)) fs::create_directories(target);
  for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
    const fs::path name = entry.path().filename();
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      fs::copy_symlink(entry.path(), target / name);
    } else if (fs::is_directory(status)) {
      copy_folder(entry.path().string(), (target / name).string());
    } else {
      fs::copy_file(entry.path(), target / name, fs::copy_options::none);
    }
  }
  return true;
}

bool trim_working_set() {
  // Linux pages a process out on its own; what a process can give back of
  // its own accord is the free memory its heap keeps.
  ::malloc_trim(0);
#if defined(__SANITIZE_ADDRESS__)
  // In a sanitizer build the heap is the sanitizer's.
  __sanitizer_purge_allocator();
#endif
  return true;
}

}  // namespace orvia
