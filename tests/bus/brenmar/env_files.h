// What the environment tests read back: the files of a build tree.
#pragma once

#include <string>

#include "build_tree_copy.h"
#include "bus/brenmar/brenmar_env.h"
#include "tests/support/json_files.h"
#include "tests/support/started_env.h"

namespace env_test {

// The data home of the build tree, and a path below it.
inline std::string appdata(const std::string& below = "") { return tree() + "/brenmar_appdata" + below; }
inline std::string platform_home(const std::string& below = "") { return tree() + "/brenmar" + below; }

// An environment started for the world "velmora_brenmar", logging to a log of the
// test's own.
struct started_env : test_support::started_env_of<orvia::brenmar_env> {
  started_env() : started_env_of(L"velmora_brenmar") {}
};

}  // namespace env_test
