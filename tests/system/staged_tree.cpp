/*
 * Runs the build's cmake install into a folder under a temporary one, then lets tests move the
 * result or list its ELF files. The constructor sets prefix_ and a move rewrites it; folder_ must
 * be initialised first, since the prefix starts with its path.
 */
#include "tests/system/staged_tree.h"

#include <filesystem>
#include <fstream>

namespace system_test {

namespace fs = std::filesystem;

std::string build_folder() { return VELMORA_BUILD_DIR; }

staged_tree::staged_tree() : prefix_(folder_.path() + "/stage") {
  const test_support::child_result result =
      test_support::run_child(VELMORA_CMAKE, {"--install", build_folder(), "--prefix", prefix_});
  if (result.exit_code != 0) failure_ = "cmake --install failed: " + result.out + result.err;
}

void staged_tree::move_to(const std::string& name) {
  const std::string moved = folder_.path() + "/" + name;
  fs::rename(prefix_, moved);
  prefix_ = moved;
}

std::vector<std::string> elf_files(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    char magic[4] = {};
    in.read(magic, sizeof magic);
    // A file shorter than four bytes fails the count check and is skipped.
    if (in.gcount() == 4 && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F')
      found.push_back(entry.path().string());
  }
  return found;
}

}  // namespace system_test
