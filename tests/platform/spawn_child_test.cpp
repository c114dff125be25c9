// Programs started as children of the caller, held by a pidfd and reaped:
// how each ended, and no zombie left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/process_control.h"

using namespace platform;

namespace {

// exit_code is -1 where a signal ended the child, and signal is 0 where it exited by itself.
struct end_case {
  const char* what;
  std::vector<std::string> args;  // of sh
  int kill_with;                  // sent once it runs; 0 for none
  int exit_code;
  int signal;
};

TEST(spawn_child, reap_tells_how_a_child_ended) {
  // With exec, sleep takes the place of the shell, so the signal reaches the very process whose
  // pid was returned and no sleep stays behind.
  const end_case cases[] = {
      {"exit 0", {"-c", "exit 0"}, 0, 0, 0},
      {"exit 3", {"-c", "exit 3"}, 0, 3, 0},
      {"killed with SIGKILL", {"-c", "exec sleep 30"}, SIGKILL, -1, SIGKILL},
      {"ended by SIGTERM", {"-c", "exec sleep 30"}, SIGTERM, -1, SIGTERM},
  };
  for (const end_case& c : cases) {
    SCOPED_TRACE(c.what);
    const spawn_result started = spawn_child("sh", c.args);
    ASSERT_TRUE(started.started) << std::strerror(started.start_error);
    // A child that is not yet reaped keeps its pid, so the handle cannot land on another process
    // even if the shell has already ended.
    std::optional<process_handle> child = process_handle::of_child(started.pid);
    ASSERT_TRUE(child.has_value());
    if (c.kill_with) {
      // reap does not wait: for a running child it returns nothing and can be called again later.
      EXPECT_FALSE(child->reap().has_value()) << "it still runs";
      ::kill(static_cast<pid_t>(started.pid), c.kill_with);
    }
    // The wait only observes the end; collecting the status is left to reap.
    ASSERT_TRUE(child->wait_for_end(60000));
    const std::optional<process_end> end = child->reap();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exit_code, c.exit_code);
    EXPECT_EQ(end->signal, c.signal);
    // Reaped: no zombie is left, and asking again gives the same answer.
    errno = 0;
    EXPECT_EQ(::waitpid(static_cast<pid_t>(started.pid), nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // The kernel hands out an exit status once, so this second answer must come from what the
    // handle kept.
    EXPECT_EQ(child->reap()->exit_code, c.exit_code);
  }
}

TEST(spawn_child, the_handle_of_an_ended_child_reaps_it_when_it_goes) {
  const spawn_result started = spawn_child("sh", {"-c", "exit 5"});
  ASSERT_TRUE(started.started);
  {
    std::optional<process_handle> child = process_handle::of_child(started.pid);
    ASSERT_TRUE(child.has_value());
    ASSERT_TRUE(child->wait_for_end(60000));
  }
  errno = 0;
  // reap was not called, so ECHILD shows that the handle's destructor collected the child.
  EXPECT_EQ(::waitpid(static_cast<pid_t>(started.pid), nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(spawn_child, a_failed_exec_is_reported_and_leaves_no_child) {
  const spawn_result started = spawn_child("/no/such/Tarvin", {});
  EXPECT_FALSE(started.started);
  EXPECT_EQ(started.start_error, ENOENT);
  errno = 0;
  // Asks about any child, so a child left unreaped by an earlier test would fail this too.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// A handle can watch a process that is not a child, but the exit status goes to that process's own
// parent, so reap has nothing to tell even after the end.
TEST(spawn_child, a_process_that_is_no_child_tells_nothing) {
  const spawn_result started = spawn_detached("sleep", {"30"});
  ASSERT_TRUE(started.started);
  std::optional<process_handle> stranger = process_handle::of_child(started.pid);
  ASSERT_TRUE(stranger.has_value());
  ::kill(static_cast<pid_t>(started.pid), SIGKILL);
  ASSERT_TRUE(stranger->wait_for_end(60000));
  EXPECT_FALSE(stranger->reap().has_value());
}

TEST(spawn_child, an_end_reads_as_its_exit_code_or_its_signal) {
  EXPECT_EQ((process_end{3, 0}.text()), "exit code 3");
  EXPECT_EQ((process_end{-1, SIGKILL}.text()), "killed by signal 9 (SIGKILL)");
}

TEST(spawn_child, signal_names) {
  EXPECT_EQ(signal_name(SIGKILL), "SIGKILL");
  EXPECT_EQ(signal_name(SIGTERM), "SIGTERM");
  EXPECT_EQ(signal_name(SIGSEGV), "SIGSEGV");
  // A number without a known name is written out as it is.
  EXPECT_EQ(signal_name(200), "signal 200");
}

}  // namespace
