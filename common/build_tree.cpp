/*
 * Decides from VELMORA_SPACE whether a program runs inside the build tree and composes the
 * normalised home folders for both cases.
 */
#include "common/build_tree.h"

#include <cstdlib>

#include "common/str_utls.h"
#include "platform/paths.h"

namespace orvia {

std::wstring build_tree_root() {
  const char* root = std::getenv("VELMORA_SPACE");
  return root ? multibyte_to_wstring(root, kCodePageUtf8) : std::wstring();
}

bool in_build_tree(const std::wstring& program_path) {
  const std::wstring root = normalize_path(build_tree_root());
  // The empty check must come first, because find locates an empty string in every path.
  return !root.empty() && normalize_path(program_path).find(root) != std::wstring::npos;
}

std::wstring installed_data_home() { return normalize_path(platform::common_appdata_folder() + L"/velmora"); }

std::wstring build_tree_home(const std::wstring& leaf) { return normalize_path(build_tree_root() + L"\\" + leaf); }

}  // namespace orvia
