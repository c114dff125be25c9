// Bounded waits for calls that may hang for ever (a deadlock, a lock whose
// holder died): the call runs on a thread of its own, and the test waits a
// bounded time for it. A thread that hangs cannot be stopped, and it holds
// what the rest of the test would tear down; so a hang ends the process
// with exit code 1 after saying what hung (CTest runs every case in a
// process of its own, and counts it failed).
//
//   test_support::must_finish_within(std::chrono::seconds(20), "stop_execute", [&] { task.stop_execute(true); });
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace test_support {

// Runs `fn` on a thread of its own and returns once it has returned (an
// exception it throws is thrown here). When it has not returned within
// `limit`, writes "hung: <what>" to stderr and ends the process (exit 1).
inline void must_finish_within(std::chrono::milliseconds limit, const std::string& what, std::function<void()> fn) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread runner([done, fn = std::move(fn)] {
    try {
      fn();
      done->set_value();
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  if (finished.wait_for(limit) != std::future_status::ready) {
    std::fprintf(stderr, "hung: %s (no return within %lld ms)\n", what.c_str(),
                 static_cast<long long>(limit.count()));
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
  }
  runner.join();
  finished.get();
}

}  // namespace test_support
