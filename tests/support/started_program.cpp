#include "tests/support/started_program.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test_support {

started_program::started_program(const std::string& program, const std::string& output, bool honour_permissions) {
  // Everything the child needs is made before the fork: between fork and
  // exec only system calls run (the test process has threads).
  const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || in < 0) {
    if (out >= 0) ::close(out);
    if (in >= 0) ::close(in);
    return;
  }
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    // Out of the bounding set, the capabilities are gone after the exec
    // even for root.
    if (honour_permissions) {
      for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0 && ::geteuid() == 0) ::_exit(126);
      }
    }
    ::execve(program.c_str(), argv, environ);
    ::_exit(127);
  }
  ::close(out);
  ::close(in);
  if (pid > 0) pid_ = pid;
}

started_program::~started_program() {
  if (pid_ > 0 && !code_) {
    ::kill(static_cast<pid_t>(pid_), SIGKILL);
    ::waitpid(static_cast<pid_t>(pid_), nullptr, 0);
  }
}

std::optional<int> started_program::exit_code() {
  if (code_ || pid_ <= 0) return code_;
  int status = 0;
  if (::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG) == static_cast<pid_t>(pid_))
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return code_;
}

}  // namespace test_support
