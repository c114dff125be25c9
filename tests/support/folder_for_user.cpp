/*
 * Makes a folder that a given user can enter and fills it with a program and the libraries it
 * loads from the build's folder. The constructor tries the base folders in order and keeps the
 * first new folder that passes user_can, which asks from a forked child running under the user's
 * ids. An empty path_ marks failure, so copy_program and the destructor test it before they touch
 * the disk. copy_program puts each file through user_can again and leaves the cause of a failure
 * in reason_.
 */
#include "tests/support/folder_for_user.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include "tests/support/child_process.h"

namespace test_support {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> candidate_bases() {
  std::vector<std::string> bases;
  const char* tmpdir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the pattern would name a folder directly below "/".
  if (tmpdir != nullptr && *tmpdir != '\0') bases.push_back(tmpdir);
  for (const char* base : {"/tmp", "/var/tmp", "/dev/shm"}) bases.push_back(base);
  return bases;
}

// The shared libraries of `folder` that `program` loads, as the dynamic
// loader lists them when asked the way ldd asks it: lines
// "\tname => /path/name (0x...)".
std::vector<std::string> libraries_in(const std::string& program, const std::string& folder) {
  ::setenv("LD_TRACE_LOADED_OBJECTS", "1", 1);
  // The variable is set in the test process itself, so it must be unset right after: a program
  // started later that inherited it would list its libraries instead of running.
  const child_result listed = run_child(program, {});
  ::unsetenv("LD_TRACE_LOADED_OBJECTS");
  std::vector<std::string> found;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t arrow = line.find(" => ");
    if (arrow == std::string::npos) continue;
    // For "\tliba.so => /b/liba.so (0x7f)" the arrow is at 8, so the path starts at 12 and ends at
    // 22: "/b/liba.so".
    const std::size_t start = arrow + 4;
    const std::size_t end = line.find(" (", start);
    const std::string path = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The comparison is on text alone: symbolic links are not resolved, and `folder` must have no
    // trailing slash, as "/b/" differs from the parent "/b". A "not found" entry has an empty
    // parent and drops out.
    if (fs::path(path).lexically_normal().parent_path() == fs::path(folder).lexically_normal()) found.push_back(path);
  }
  return found;
}

}  // namespace

folder_for_user::folder_for_user(uid_t uid, gid_t gid) : uid_(uid), gid_(gid) {
  std::string tried;
  for (const std::string& base : candidate_bases()) {
    std::string pattern = base + "/velmora-user-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      tried += " " + base + " (" + std::strerror(errno) + ")";
      continue;
    }
    // mkdtemp makes the folder with mode 0700, so it is opened to others before the check. The
    // check also fails when a folder above it bars the user.
    if (::chmod(pattern.c_str(), 0755) == 0 && user_can(pattern, R_OK | X_OK)) {
      path_ = pattern;
      return;
    }
    ::rmdir(pattern.c_str());
    tried += " " + base + " (not reachable)";
  }
  reason_ = "no folder that uid " + std::to_string(uid) + " can enter could be made below:" + tried;
}

folder_for_user::~folder_for_user() {
  if (path_.empty()) return;
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

bool folder_for_user::user_can(const std::string& path, int mode) const {
  const char* target = path.c_str();
  // The ids are changed in a child because a root process that calls setuid cannot go back. _exit
  // keeps that child from running exit handlers or flushing output buffered by the parent.
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    // As the tests become the user: group first, then user.
    if (::setgid(gid_) != 0 || ::setuid(uid_) != 0) ::_exit(2);
    ::_exit(::access(target, mode) == 0 ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string folder_for_user::copy_program(const std::string& name) {
  if (path_.empty()) return "";
  const std::string program = binary_folder() + "/" + name;
  std::vector<std::string> files = libraries_in(program, binary_folder());
  // The program goes last, so that `copy` holds its path when the loop ends.
  files.push_back(program);
  std::string copy;
  for (const std::string& file : files) {
    const std::string target = path_ + "/" + fs::path(file).filename().string();
    std::error_code failed;
    fs::copy_file(file, target, fs::copy_options::overwrite_existing, failed);
    if (failed || ::chmod(target.c_str(), 0755) != 0) {
      reason_ = "cannot copy " + file + " to " + path_ + ": " + (failed ? failed.message() : std::strerror(errno));
      return "";
    }
    if (!user_can(target, file == program ? X_OK : R_OK)) {
      reason_ = "uid " + std::to_string(uid_) + " cannot use " + target;
      return "";
    }
    copy = target;
  }
  return copy;
}

}  // namespace test_support
