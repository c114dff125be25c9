// Main of every test binary: the run gets a home of its own, so no test
// touches the real user's folders, and a fixed time zone, so local times are
// the same on every machine. Child processes inherit both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "tests/support/child_process.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  auto home = std::make_unique<test_support::temp_folder>();
  const std::string& root = home->path();
  ::setenv("HOME", root.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  ::setenv("VELMORA_COMMON_APPDATA", (root + "/appdata").c_str(), 1);
  ::setenv("VELMORA_TEMPLATES", (root + "/Templates").c_str(), 1);
  ::setenv("TZ", "CST-8", 1);  // China time, without tzdata
  ::tzset();
  const int result = RUN_ALL_TESTS();
  home.reset();
  return result;
}
