// The install tree as a person gets it from tools/run.sh: the build installed
// with `cmake --install` into a fresh folder of the test's own, which the
// system tests then run from (or move first, to show that nothing in it
// points back into the build).
#pragma once

#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace system_test {

// A staged copy of the build: <temp>/stage holds bin/ with the programs,
// libraries and resources. Construction installs; failures are reported
// through install_failure().
class staged_tree {
 public:
  staged_tree();
  staged_tree(const staged_tree&) = delete;
  staged_tree& operator=(const staged_tree&) = delete;

  // "" when the install worked, else what cmake said.
  const std::string& install_failure() const { return failure_; }
  // The prefix (".../stage") and its bin folder.
  const std::string& prefix() const { return prefix_; }
  std::string bin() const { return prefix_ + "/bin"; }
  std::string resources() const { return prefix_ + "/bin/resources"; }
  // Moves the tree to a sibling folder named `name`; prefix() follows.
  void move_to(const std::string& name);

 private:
  test_support::temp_folder folder_;
  std::string prefix_;
  std::string failure_;
};

// The regular files below `folder` whose first bytes are the ELF magic.
std::vector<std::string> elf_files(const std::string& folder);

// The build folder the tests are part of.
std::string build_folder();

}  // namespace system_test
