// The platform environment's tests run in a build tree of their own, beside
// a copy of the environment peer (tests/support/build_tree_copy.h).
//
//   TEST(brenmar_env, something) {
//     IN_BUILD_TREE();           // the original runs the copy and returns
//     ... the test, run by the copy; env_test::tree() is the folder
//   }
#pragma once

#include "tests/support/build_tree_copy.h"

namespace env_test {
using test_support::tree;
}  // namespace env_test

#define IN_BUILD_TREE(...) IN_BUILD_TREE_WITH({"brenmar_env_peer"}, __VA_ARGS__)
