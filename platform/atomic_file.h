// Replacing a file whole: the way every file the system rewrites is written,
// so that no reader, no second writer and no crash ever leaves half a file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Who may read a replaced file.
enum class file_access {
  user_and_others,  // 0644 less the umask: settings, lists, caches
  user_only,        // exactly 0600: a file that holds a password or another secret
};

// The most bytes replace_file adds to a file's name for its temporary twin
// (".tmp.", a process id, ".", a 64-bit counter): a name this much shorter
// than the system's longest can always be replaced.
constexpr std::size_t replace_file_name_reserve = 5 + 10 + 1 + 20;

// Replaces the file at `path` (a native path, see native_path) with `bytes`:
// writes them to a new temporary file in the same folder
// ("<name>.tmp.<pid>.<n>", created with the mode of `access`), flushes it to
// the disk and renames it over `path`. A reader sees the whole old or the
// whole new file, never a mix; of several writers of one path each leaves a
// whole file and the last rename wins. The new file has the mode of `access`
// whatever mode the old one had. The folder must exist.
//
// Throws std::system_error (the errno of the failed step; what() names the
// step and the path) when a step fails; the file at `path` is then unchanged
// and no temporary file is left. Thread-safe.
void replace_file(const std::string& path, std::string_view bytes, file_access access);

}  // namespace platform
