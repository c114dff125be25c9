// A program of the build started for a test that watches it from outside
// while it runs (its windows, its boxes): no shell, the test's environment,
// standard output and error appended to a file of the test's choice.
//
// `honour_permissions` starts it without the capabilities that let root
// write, read and search where the permission bits forbid it, so a folder
// made read-only by the test is read-only for the program even when the
// tests run as root (as they do on our machines).
#pragma once

#include <optional>
#include <string>

namespace test_support {

class started_program {
 public:
  started_program(const std::string& program, const std::string& output, bool honour_permissions = false);
  ~started_program();  // SIGKILL and reaped when still running
  started_program(const started_program&) = delete;
  started_program& operator=(const started_program&) = delete;

  bool started() const { return pid_ > 0; }
  long pid() const { return pid_; }
  // The exit code once the program has ended (-1 after a signal); nothing
  // while it runs. Does not wait.
  std::optional<int> exit_code();

 private:
  long pid_ = -1;
  std::optional<int> code_;
};

}  // namespace test_support
