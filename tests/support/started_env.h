// An environment of either line (brenmar_env, kestin_env) started for a
// world, logging to a log of the test's own.
#pragma once

#include <string>

#include "tests/support/own_log.h"

namespace test_support {

template <class Env>
struct started_env_of {
  log_test::own_log log;
  Env env;

  explicit started_env_of(const std::wstring& world) {
    log.logger.flush_cached();
    env.start_init(world, &log.holder);
  }
  // True when a line of the log holds `part`.
  bool logged(const std::string& part) const {
    for (const auto& line : *log.lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
};

}  // namespace test_support
