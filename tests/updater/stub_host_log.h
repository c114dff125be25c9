// What the host stand-in (stub_host.cpp) writes: one line per event,
// "started <pid>" or "closed <pid>", in <folder>/host.log.
#pragma once

#include <fstream>
#include <string>

namespace updater_test {

// The lines of <folder>/host.log that start with `word` and a space.
inline long host_log_lines(const std::string& folder, const std::string& word) {
  std::ifstream in(folder + "/host.log");
  long count = 0;
  for (std::string line; std::getline(in, line);)
    if (line.rfind(word + " ", 0) == 0) ++count;
  return count;
}

}  // namespace updater_test
