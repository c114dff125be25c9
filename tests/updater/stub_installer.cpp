// A stand-in for the host installer: served by the tests' download host,
// it leaves "$UPDATER_TEST_DIR/installer-ran" holding the path it ran from.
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
  std::ofstream(std::string(dir) + "/installer-ran") << (n > 0 ? std::string(self, n) : std::string("?")) << "\n";
  return 0;
}
