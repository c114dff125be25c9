// Runs a test in a build tree of its own: the test binary and the
// environment peer are copied into <fresh folder>/bin and the copy runs the
// one test with VELMORA_SPACE naming that folder, so the environment takes
// its build-tree homes below it (brenmar_appdata, brenmar).
//
//   TEST(brenmar_env, something) {
//     IN_BUILD_TREE();           // the original runs the copy and returns
//     ... the test, run by the copy; env_test::tree() is the folder
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/paths.h"
#include "tests/support/child_process.h"

namespace env_test {

constexpr const char kTreeVariable[] = "DORVEEN_TEST_TREE";

// The build tree the copy runs in; "" in the original.
inline std::string tree() {
  const char* folder = std::getenv(kTreeVariable);
  return folder ? folder : "";
}

inline std::string identity(const std::string& text) { return text; }

// In the original: copies, runs the current test in the copy with
// VELMORA_SPACE = spell(folder), and checks that it ran and passed.
inline void run_current_test_in_build_tree(const std::function<std::string(const std::string&)>& spell = identity) {
  namespace fs = std::filesystem;
  test_support::temp_folder folder;
  const std::string bin = folder.path() + "/bin";
  fs::create_directories(bin);
  const std::string self = fs::path(platform::own_program_path()).filename().string();
  for (const std::string& name : {self, std::string("brenmar_env_peer")})
    fs::copy_file(test_support::binary_folder() + "/" + name, bin + "/" + name);
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
  ::setenv("VELMORA_SPACE", spell(folder.path()).c_str(), 1);
  ::setenv(kTreeVariable, folder.path().c_str(), 1);
  ::setenv("LD_LIBRARY_PATH", test_support::binary_folder().c_str(), 1);
  const auto result = test_support::run_child(bin + "/" + self, {"--gtest_filter=" + filter});
  ::unsetenv("VELMORA_SPACE");
  ::unsetenv(kTreeVariable);
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("[  PASSED  ] 1 test."), std::string::npos) << result.out << result.err;
}

}  // namespace env_test

#define IN_BUILD_TREE(...)                                 \
  if (env_test::tree().empty()) {                          \
    env_test::run_current_test_in_build_tree(__VA_ARGS__); \
    return;                                                \
  }
