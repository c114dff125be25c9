/*
 * Answers each query straight from the kernel, the user database or the environment, and turns a
 * failed lookup into a fallback value instead of an error.
 */
#include "platform/system_info.h"

#include <pwd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/text.h"

namespace platform {

std::wstring user_name() {
  // Holds the strings that entry points to, so it must live until pw_name is converted.
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    return utf8_to_wide(found->pw_name);
  }
  const char* user = std::getenv("USER");
  return utf8_to_wide(user ? user : "");
}

unsigned long thread_id() { return static_cast<unsigned long>(::syscall(SYS_gettid)); }

unsigned long process_id() { return static_cast<unsigned long>(::getpid()); }

unsigned long open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return ULONG_MAX;
  return static_cast<unsigned long>(limit.rlim_cur);
}

}  // namespace platform
