// Runs a test in a build tree of its own: the test binary and its peers are
// copied into <fresh folder>/bin and the copy runs the one test with
// VELMORA_SPACE naming that folder, so an environment takes its build-tree
// homes below it (brenmar_appdata, brenmar, kestin).
//
//   TEST(some_env, something) {
//     IN_BUILD_TREE_WITH({"some_peer"});  // the original runs the copy and returns
//     ... the test, run by the copy; test_support::tree() is the folder
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "tests/support/child_process.h"

namespace test_support {

constexpr const char kTreeVariable[] = "VELMORA_TEST_TREE";

// The build tree the copy runs in; "" in the original.
inline std::string tree() {
  const char* folder = std::getenv(kTreeVariable);
  return folder ? folder : "";
}

typedef std::function<std::string(const std::string&)> folder_spelling;

inline std::string identity(const std::string& text) { return text; }
// The spelling of the folder in VELMORA_SPACE: as it is, or by `spell`.
inline folder_spelling spelled() { return identity; }
inline folder_spelling spelled(folder_spelling spell) { return spell; }

// In the original: copies the binary and `peers` (programs of the binary's
// folder), runs the current test in the copy with VELMORA_SPACE =
// spell(folder), and checks that it ran and passed.
inline void run_current_test_in_build_tree(const std::vector<std::string>& peers,
                                           const folder_spelling& spell = identity) {
  namespace fs = std::filesystem;
  temp_folder folder;
  const std::string bin = folder.path() + "/bin";
  fs::create_directories(bin);
  std::vector<std::string> programs = peers;
  programs.push_back(fs::path(platform::own_program_path()).filename().string());
  for (const std::string& name : programs) fs::copy_file(binary_folder() + "/" + name, bin + "/" + name);
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
  ::setenv("VELMORA_SPACE", spell(folder.path()).c_str(), 1);
  ::setenv(kTreeVariable, folder.path().c_str(), 1);
  ::setenv("LD_LIBRARY_PATH", binary_folder().c_str(), 1);
  const auto result = run_child(bin + "/" + programs.back(), {"--gtest_filter=" + filter});
  ::unsetenv("VELMORA_SPACE");
  ::unsetenv(kTreeVariable);
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("[  PASSED  ] 1 test."), std::string::npos) << result.out << result.err;
}

}  // namespace test_support

// `peers`: the programs to copy beside the binary ({} or {"one"}; several
// names in parentheses); a spelling function of the folder may follow.
#define IN_BUILD_TREE_WITH(peers, ...)                                                       \
  if (test_support::tree().empty()) {                                                        \
    test_support::run_current_test_in_build_tree(peers, test_support::spelled(__VA_ARGS__)); \
    return;                                                                                  \
  }
