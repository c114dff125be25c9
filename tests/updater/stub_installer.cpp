// A stand-in for the host installer: served by the tests' download host,
// it leaves "$UPDATER_TEST_DIR/installer-ran" holding the path it ran from.
// The file appears whole (written aside, then renamed), so a test that sees
// it may read it at once.
#include <cstdio>
#include <fstream>
#include <string>

#include <cstdlib>
#include <unistd.h>
#include <climits>

int main() {
  const char* dir = std::getenv("UPDATER_TEST_DIR");
  if (dir == nullptr) return 1;
  char self[PATH_MAX] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string marker = std::string(dir) + "/installer-ran";
  {
    std::ofstream aside(marker + ".part");
    aside << (n > 0 ? std::string(self, n) : std::string("?")) << "\n";
    if (!aside.flush()) return 1;
  }
  return std::rename((marker + ".part").c_str(), marker.c_str()) == 0 ? 0 : 1;
}
