// What the assistant environment's tests read back: the files of a build
// tree of their own (tests/support/build_tree_copy.h).
#pragma once

#include <string>

#include "bus/kestin/kestin_env.h"
#include "tests/support/build_tree_copy.h"
#include "tests/support/json_files.h"
#include "tests/support/started_env.h"

// The original runs the current test in a copy inside a build tree, beside a
// copy of the archive reader, and returns; the copy runs the test.
#define IN_KESTIN_TREE() IN_BUILD_TREE_WITH({"kestin_archive_reader"}, )

namespace env_test {

using test_support::tree;

// The data home and the assistant's home of the build tree, and paths below.
inline std::string appdata(const std::string& below = "") { return tree() + "/brenmar_appdata" + below; }
inline std::string kestin_home(const std::string& below = "") { return tree() + "/kestin" + below; }

// An environment started for the world "kestin", logging to a log of the
// test's own.
struct started_env : test_support::started_env_of<orvia::kestin_env> {
  started_env() : started_env_of(L"kestin") {}
};

}  // namespace env_test
