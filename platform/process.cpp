/*
 * Starts programs with fork and exec and reports back to the parent whether the exec worked. The
 * argument vector is built before the fork; the child adjusts its descriptors, calls execve and,
 * if that fails, writes errno into a close-on-exec pipe. The parent reads that pipe: end of file
 * with no data means the exec succeeded, a whole int means it failed. run_and_wait then drains
 * stdout and reaps, spawn_child leaves the reaping to its caller, and spawn_detached goes through
 * a middle process that hands back the worker's pid over a second pipe.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"

extern char** environ;

namespace platform {
namespace {

// Everything the child needs is built before fork(): after it, only calls
// that are safe in a child of a threaded process are made.
struct exec_plan {
  // Empty when the lookup found nothing; exec_child then reports ENOENT without trying an exec.
  std::string path;
  std::vector<std::string> strings;
  // Points into `strings`, so that vector must not change afterwards, and a copy of the plan would
  // still point at the original's text.
  std::vector<char*> argv;

  exec_plan(const std::string& program, const std::vector<std::string>& args) : path(find_program(program)) {
    strings.reserve(args.size() + 1);
    // argv[0] is the name as the caller gave it, not the path that the lookup found.
    strings.push_back(program);
    strings.insert(strings.end(), args.begin(), args.end());
    // The pointers are taken after the last insertion, because a growing vector would move its
    // strings and leave them dangling.
    for (auto& each : strings) argv.push_back(each.data());
    argv.push_back(nullptr);
  }
};

// In the child: a clean signal state, no inherited descriptor beyond 0-2,
// then the program. On failure the errno goes to `error_fd`.
[[noreturn]] void exec_child(const exec_plan& plan, int error_fd) {
  // A blocked signal mask survives exec, so without this the program would start with whatever the
  // forking thread had blocked.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  // Descriptors from 3 up close at exec; the error pipe is one of them.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  int error = ENOENT;
  if (!plan.path.empty()) {
    ::execve(plan.path.c_str(), plan.argv.data(), environ);
    // execve returns only when it failed.
    error = errno;
  }
  [[maybe_unused]] const ssize_t n = ::write(error_fd, &error, sizeof error);
  ::_exit(127);
}

// Reads exactly `size` bytes unless the pipe ends first; the count read.
std::size_t read_full(int fd, void* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, static_cast<char*>(into) + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      // An early end gives a short count. Callers compare it with the full size, so an empty pipe
      // reads as "no error sent".
      break;
    }
  }
  return done;
}

// Forks the process that runs `plan`, in a session of its own when
// `new_session` holds, with stdin from `null_in` and stderr to `stderr_fd`
// (when given); a failed exec's errno goes to `error_fd`. The pid, or -1
// (errno set) when fork failed.
pid_t fork_program(const exec_plan& plan, bool new_session, int null_in, int stderr_fd, int error_fd) {
  const pid_t pid = ::fork();
  // The parent, or a failed fork, leaves here; the child goes on and never returns, since
  // exec_child ends in the program or in _exit.
  if (pid != 0) return pid;
  if (new_session) ::setsid();
  if (null_in >= 0) ::dup2(null_in, STDIN_FILENO);
  // dup2 gives the copy no close-on-exec flag, so a pipe end opened with that flag still reaches
  // the program as descriptor 2.
  if (stderr_fd >= 0 && stderr_fd != STDERR_FILENO) ::dup2(stderr_fd, STDERR_FILENO);
  exec_child(plan, error_fd);
}

// Gives the raw wait status, to be taken apart with the W... macros, or -1 when waitpid fails for
// a reason other than an interruption.
int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

std::string own_program_folder() { return folder_of(own_program_path()); }

std::string find_program(const std::string& name) {
  if (name.empty()) return std::string();
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t at = 0;
  // `<=` lets an empty last entry count: with "/bin:" (size 5) the first round ends at 4, the
  // second starts at 5 and finds "", and the third start, 6, stops the loop.
  while (at <= folders.size()) {
    std::size_t end = folders.find(':', at);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(at, end - at);
    // An empty entry in PATH stands for the current folder.
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + name;
    struct stat info {};
    // The regular-file test matters because a folder also passes access with X_OK.
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    at = end + 1;
  }
  return std::string();
}

std::string run_result::failure_text(const std::string& program) const {
  if (!started) return "cannot start " + program + ": " + std::strerror(start_error);
  if (signal != 0) return program + " ended by signal " + std::to_string(signal);
  if (exit_code != 0) return program + " exit status " + std::to_string(exit_code);
  return std::string();
}

run_result run_and_wait(const std::string& program, const std::vector<std::string>& args, std::string* captured_stdout) {
  run_result result;
  const exec_plan plan(program, args);
  int error_pipe[2];
  int out_pipe[2] = {-1, -1};
  if (::pipe2(error_pipe, O_CLOEXEC) != 0) {
    result.start_error = errno;
    return result;
  }
  // Without a request for the output no pipe is made, out_pipe stays at -1, and the program keeps
  // the caller's stdout.
  if (captured_stdout && ::pipe2(out_pipe, O_CLOEXEC) != 0) {
    result.start_error = errno;
    ::close(error_pipe[0]);
    ::close(error_pipe[1]);
    return result;
  }
  const int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (null_in >= 0) ::dup2(null_in, STDIN_FILENO);
    if (out_pipe[1] >= 0) ::dup2(out_pipe[1], STDOUT_FILENO);
    exec_child(plan, error_pipe[1]);
  }
  // Saved at once, since the close calls below may overwrite errno.
  const int fork_error = errno;
  if (null_in >= 0) ::close(null_in);
  ::close(error_pipe[1]);
  // The parent must drop its own write ends before reading, or the reads below would never reach
  // end of file.
  if (out_pipe[1] >= 0) ::close(out_pipe[1]);
  if (pid < 0) {
    ::close(error_pipe[0]);
    if (out_pipe[0] >= 0) ::close(out_pipe[0]);
    result.start_error = fork_error;
    return result;
  }
  int exec_error = 0;
  // Blocks until the child's exec closes the pipe or its errno arrives.
  const bool failed = read_full(error_pipe[0], &exec_error, sizeof exec_error) == sizeof exec_error;
  ::close(error_pipe[0]);
  // Drained before waiting: a program that fills the pipe blocks until someone reads, so waiting
  // first could hang both sides. The loop lasts until every holder of the write end has closed it,
  // including any descendant that inherited stdout.
  if (out_pipe[0] >= 0) {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(out_pipe[0], buffer, sizeof buffer);
      if (n > 0) {
        if (!failed) captured_stdout->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    ::close(out_pipe[0]);
  }
  const int status = wait_for(pid);
  if (failed) {
    result.start_error = exec_error;
    return result;
  }
  result.started = true;
  // A program that exits with 3 gives exit_code 3 and signal 0; one killed by signal 9 gives
  // signal 9 and leaves exit_code at -1.
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

spawn_result spawn_detached(const std::string& program, const std::vector<std::string>& args, int stderr_fd) {
  spawn_result result;
  const exec_plan plan(program, args);
  // error_pipe: errno of a failed exec; pid_pipe: the grandchild's pid.
  int error_pipe[2], pid_pipe[2];
  if (::pipe2(error_pipe, O_CLOEXEC) != 0) {
    result.start_error = errno;
    return result;
  }
  if (::pipe2(pid_pipe, O_CLOEXEC) != 0) {
    result.start_error = errno;
    ::close(error_pipe[0]);
    ::close(error_pipe[1]);
    return result;
  }
  const int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t middle = ::fork();
  if (middle == 0) {
    ::setsid();
    // The middle process has already made the new session, so the worker joins it as a member, not
    // as its leader.
    const pid_t worker = fork_program(plan, false, null_in, stderr_fd, error_pipe[1]);
    // A failed second fork is reported too, as -1, which the parent tells apart from a real pid.
    const long reported = worker;
    [[maybe_unused]] const ssize_t n = ::write(pid_pipe[1], &reported, sizeof reported);
    ::_exit(worker < 0 ? 1 : 0);
  }
  const int fork_error = errno;
  if (null_in >= 0) ::close(null_in);
  ::close(error_pipe[1]);
  ::close(pid_pipe[1]);
  if (middle < 0) {
    ::close(error_pipe[0]);
    ::close(pid_pipe[0]);
    result.start_error = fork_error;
    return result;
  }
  long pid = -1;
  const bool have_pid = read_full(pid_pipe[0], &pid, sizeof pid) == sizeof pid;
  ::close(pid_pipe[0]);
  int exec_error = 0;
  // This pipe ends only when the middle process has exited and the worker has passed its exec, as
  // both hold the write end.
  const bool failed = read_full(error_pipe[0], &exec_error, sizeof exec_error) == sizeof exec_error;
  ::close(error_pipe[0]);
  // Reaps the middle process only; the worker has another parent by now, so a worker whose exec
  // failed needs no wait here.
  wait_for(middle);
  if (!have_pid || pid <= 0) {
    result.start_error = EAGAIN;  // the second fork failed
    return result;
  }
  if (failed) {
    result.start_error = exec_error;
    return result;
  }
  result.started = true;
  result.pid = pid;
  return result;
}

spawn_result spawn_child(const std::string& program, const std::vector<std::string>& args, int stderr_fd) {
  spawn_result result;
  const exec_plan plan(program, args);
  int error_pipe[2];
  if (::pipe2(error_pipe, O_CLOEXEC) != 0) {
    result.start_error = errno;
    return result;
  }
  const int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t pid = fork_program(plan, true, null_in, stderr_fd, error_pipe[1]);
  const int fork_error = errno;
  if (null_in >= 0) ::close(null_in);
  ::close(error_pipe[1]);
  if (pid < 0) {
    ::close(error_pipe[0]);
    result.start_error = fork_error;
    return result;
  }
  int exec_error = 0;
  const bool failed = read_full(error_pipe[0], &exec_error, sizeof exec_error) == sizeof exec_error;
  ::close(error_pipe[0]);
  if (failed) {
    // The child is on its way out through _exit(127); waiting for it leaves no zombie behind.
    wait_for(pid);
    result.start_error = exec_error;
    return result;
  }
  result.started = true;
  result.pid = pid;
  return result;
}

std::string signal_name(int number) {
  // The abbreviation comes without its prefix: 9 gives "KILL" and so "SIGKILL", while 0 has none
  // and gives "signal 0".
  const char* abbreviation = ::sigabbrev_np(number);
  return abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(number);
}

bool process_alive(long pid) {
  if (pid <= 0) return false;
  // Signal 0 delivers nothing and only tests for existence; EPERM means that the process exists
  // but belongs to someone else.
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  // /proc/<pid>/stat: "pid (name) S ..."; the name may hold spaces and
  // parentheses, so the state follows the last ')'.
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // The process may have gone since the kill test.
  if (fd < 0) return false;
  char buffer[512];
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n <= 0) return false;
  const std::string text(buffer, static_cast<std::size_t>(n));
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return false;
  // In "42 (sh) Z 1" the last ')' is at index 6, so the state is at 8: 'Z', a zombie, which counts
  // as ended.
  const char state = text[close + 2];
  return state != 'Z' && state != 'X' && state != 'x';
}

}  // namespace platform
