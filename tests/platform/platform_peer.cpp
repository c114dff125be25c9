// A second process for the platform tests. Commands:
//   debug-output TEXT     writes TEXT to the debugger output
//   hold-lock NAME        takes the named lock, prints "locked", holds it
//                         until stdin closes
//   count-fds-to PATH     prints how many open descriptors name PATH
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/debug_output.h"
#include "platform/named_lock.h"
#include "platform/text.h"

namespace {

void wait_for_stdin_to_close() {
  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
}

int count_fds_to(const std::string& path) {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return -1;
  while (dirent* entry = ::readdir(dir)) {
    char target[4096];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) ++count;
  }
  ::closedir(dir);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string command = argv[1];
  if (command == "debug-output") {
    platform::debug_output(argv[2]);
    return 0;
  }
  if (command == "hold-lock") {
    platform::named_lock lock(platform::utf8_to_wide(argv[2]));
    if (!lock.try_lock()) return 1;
    std::cout << "locked" << std::endl;
    wait_for_stdin_to_close();
    return 0;
  }
  if (command == "count-fds-to") {
    std::cout << count_fds_to(argv[2]) << "\n";
    return 0;
  }
  return 2;
}
