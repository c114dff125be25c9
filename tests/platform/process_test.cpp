/*
 * Starts real programs and checks what the caller learns about them: exit code, signal, start
 * error, output and whether they still live. run_and_wait returns after the program has ended and
 * can collect its stdout. spawn_detached returns while the program may still run, and its pid is
 * no child of the caller, so the tests follow it by polling process_alive instead of calling
 * waitpid. Small shell commands serve as programs whose behaviour is known.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/paths.h"
#include "tests/support/child_process.h"

using namespace platform;

namespace {

// Polls, because a detached program cannot be waited for by this process. The steady clock keeps
// the deadline right when the system time is changed. False means that the process still lived
// after the deadline.
bool ends_within_seconds(long pid, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (process_alive(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(process, own_program_folder_holds_the_running_program) {
  EXPECT_EQ(own_program_folder(), test_support::binary_folder());
  EXPECT_EQ(own_program_folder() + "/platform_test", own_program_path());
}

// A file without execute permission, for the "cannot start" cases.
std::string plain_file(const test_support::temp_folder& folder) {
  const std::string path = folder.path() + "/not-a-program";
  std::ofstream(path) << "#!/bin/sh\n";
  ::chmod(path.c_str(), 0644);
  return path;
}

// exit_code and signal exclude each other: a normal exit has signal 0, while a killed or never
// started program has exit code -1. failure_text is empty for exit code 0 and otherwise names the
// program as the caller wrote it.
TEST(process, run_and_wait_reports_how_the_program_ended) {
  test_support::temp_folder folder;
  const std::string plain = plain_file(folder);
  const struct {
    std::string program;
    std::vector<std::string> args;
    bool started;
    int exit_code;
    int signal;
    std::string failure;
  } cases[] = {
      {"true", {}, true, 0, 0, ""},
      {"/bin/false", {}, true, 1, 0, "/bin/false exit status 1"},
      {"sh", {"-c", "exit 42"}, true, 42, 0, "sh exit status 42"},
      {"sh", {"-c", "kill -9 $$"}, true, -1, 9, "sh ended by signal 9"},
      {"/no/such/7zr", {}, false, -1, 0, "cannot start /no/such/7zr: No such file or directory"},
      {"no-such-program-here", {}, false, -1, 0, "cannot start no-such-program-here: No such file or directory"},
      {plain, {}, false, -1, 0, "cannot start " + plain + ": Permission denied"},
  };
  for (const auto& each : cases) {
    const run_result result = run_and_wait(each.program, each.args);
    EXPECT_EQ(result.started, each.started) << each.program;
    EXPECT_EQ(result.exit_code, each.exit_code) << each.program;
    EXPECT_EQ(result.signal, each.signal) << each.program;
    EXPECT_EQ(result.failure_text(each.program), each.failure);
  }
}

TEST(process, arguments_reach_the_program_unchanged_without_a_shell) {
  std::string out;
  const run_result result =
      run_and_wait("printf", {"%s|", "a b", "'c'", "$HOME", "; rm -rf x", "*", "\"q\"", ""}, &out);
  ASSERT_TRUE(result.started);
  // printf repeats its format for each argument, so a bar follows each one. The empty last
  // argument shows as the second of the two bars at the end.
  EXPECT_EQ(out, "a b|'c'|$HOME|; rm -rf x|*|\"q\"||");
}

TEST(process, started_programs_inherit_no_other_descriptor) {
  const int leaked = ::open("/dev/null", O_RDONLY);  // no close-on-exec
  // A number of 3 or more means the standard streams are open. Were this descriptor inherited, the
  // list below would have a fifth entry.
  ASSERT_GE(leaked, 3);
  std::string out;
  ASSERT_TRUE(run_and_wait("ls", {"/proc/self/fd"}, &out).started);
  ::close(leaked);
  // 0-2 and the descriptor ls opens to list the folder.
  EXPECT_EQ(out, "0\n1\n2\n3\n");
}

TEST(process, spawn_detached_leaves_no_zombie_and_the_program_runs) {
  const spawn_result result = spawn_detached("sleep", {"30"});
  ASSERT_TRUE(result.started) << std::strerror(result.start_error);
  EXPECT_TRUE(process_alive(result.pid));
  // Cleared first, so that ECHILD below can only come from waitpid.
  errno = 0;
  EXPECT_EQ(::waitpid(static_cast<pid_t>(result.pid), nullptr, WNOHANG), -1) << "not a child of ours";
  EXPECT_EQ(errno, ECHILD);
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "the intermediate child was reaped";
  ::kill(static_cast<pid_t>(result.pid), SIGKILL);
  EXPECT_TRUE(ends_within_seconds(result.pid, 10));
}

// The error met in the new process travels back to the caller, so a missing file and one without
// execute permission can be told apart.
TEST(process, spawn_detached_reports_exec_failure) {
  test_support::temp_folder folder;
  const struct {
    std::string program;
    int error;
  } cases[] = {{"/no/such/Velmora_worker", ENOENT}, {"no-such-program-here", ENOENT}, {plain_file(folder), EACCES}};
  for (const auto& each : cases) {
    const spawn_result result = spawn_detached(each.program, {});
    EXPECT_FALSE(result.started) << each.program;
    EXPECT_EQ(result.start_error, each.error) << each.program;
    EXPECT_EQ(result.pid, 0);
  }
}

TEST(process, spawned_program_gets_its_arguments) {
  test_support::temp_folder folder;
  const std::string marker = folder.path() + "/marker file";
  // sh takes the first word after the script as $0, so "one two" is $1 and the marker path is $2.
  // Both hold a space and would fall apart if the arguments were joined into one command line.
  const spawn_result result = spawn_detached("sh", {"-c", "echo \"$1\" > \"$2\"", "sh", "one two", marker});
  ASSERT_TRUE(result.started);
  // The marker is sure to be complete only once the shell has ended, so the wait comes before the
  // read.
  EXPECT_TRUE(ends_within_seconds(result.pid, 10));
  EXPECT_EQ(test_support::read_file(marker), "one two\n");
}

TEST(process, spawned_program_writes_its_stderr_where_the_caller_says) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  // The caller keeps its own copy of the write end and must close it after the spawn, or the read
  // loop below would never see the end of the pipe.
  const spawn_result result = spawn_detached("sh", {"-c", "echo \"why: $1\" >&2", "sh", "damaged"}, fds[1]);
  ::close(fds[1]);
  ASSERT_TRUE(result.started);
  std::string err;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) err.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  EXPECT_EQ(err, "why: damaged\n");
  EXPECT_TRUE(ends_within_seconds(result.pid, 10));
}

// A zombie keeps its pid until its parent reaps it, so the pid's existence alone does not prove
// that a process is alive.
TEST(process, process_alive_counts_a_zombie_as_ended) {
  EXPECT_TRUE(process_alive(::getpid()));
  // For kill, 0 and -1 address groups of processes, so neither may pass for one living process.
  EXPECT_FALSE(process_alive(0));
  EXPECT_FALSE(process_alive(-1));
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  // Not reaped yet: a zombie.
  EXPECT_TRUE(ends_within_seconds(child, 10));
  EXPECT_EQ(::waitpid(child, nullptr, 0), child) << "it was a zombie until now";
  EXPECT_FALSE(process_alive(child));
}

}  // namespace
