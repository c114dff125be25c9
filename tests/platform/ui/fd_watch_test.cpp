// Descriptors watched by the GUI thread's loop: a pipe's data and its end,
// a pidfd of a process that ended, and callbacks that stop their own watch.
#include "platform/ui/fd_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/process.h"
#include "platform/process_control.h"
#include "tests/platform/ui/gui_test.h"

using namespace platform::ui;

namespace {

class fd_watch_test : public gui_test::fixture {};

TEST_F(fd_watch_test, pipe_data_and_end_reach_the_callback_until_it_stops_its_watch) {
  int fds[2];
  // Non-blocking, so a read in the callback can't hold up the GUI loop when there is nothing to
  // read.
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
  std::string got;
  int calls = 0;
  bool ended = false;
  // Declared before it is assigned because the callback refers to it in order to stop it.
  fd_watch watch;
  watch = fd_watch(fds[0], [&] {
    ++calls;
    char buffer[64];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    if (n == 0) {
      ended = true;
      watch.stop();  // at its end the pipe stays readable
    }
  });
  EXPECT_TRUE(watch.active());
  gui_test::pump_for(50);
  // An open pipe without data is not readable, so the callback must not have run.
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(::write(fds[1], "why", 3), 3);
  EXPECT_TRUE(gui_test::pump_until([&] { return got == "why"; }, 30000));
  ::close(fds[1]);
  EXPECT_TRUE(gui_test::pump_until([&] { return ended; }, 30000));
  // A watch still running would be called over and over on the ended pipe, so an unchanged count
  // shows that the stop took effect.
  const int after_end = calls;
  gui_test::pump_for(100);
  EXPECT_EQ(calls, after_end);
  EXPECT_FALSE(watch.active());
  ::close(fds[0]);
}

TEST_F(fd_watch_test, callback_may_destroy_its_own_watch_when_a_process_ends) {
  const platform::spawn_result started = platform::spawn_detached("sleep", {"30"});
  ASSERT_TRUE(started.started);
  // The program's path is resolved through symbolic links before it is passed on with the pid.
  auto handle =
      platform::process_handle::open(started.pid, std::filesystem::canonical(platform::find_program("sleep")).string());
  ASSERT_TRUE(handle.has_value());
  int calls = 0;
  std::unique_ptr<fd_watch> watch;
  // The callback destroys the watch that is calling it. The count goes up first, because the
  // captures may be gone once reset has run.
  watch = std::make_unique<fd_watch>(handle->fd(), [&] {
    ++calls;
    watch.reset();
  });
  gui_test::pump_for(100);
  EXPECT_EQ(calls, 0) << "the process still runs";
  ::kill(static_cast<pid_t>(started.pid), SIGKILL);
  EXPECT_TRUE(gui_test::pump_until([&] { return calls == 1; }, 30000));
  gui_test::pump_for(100);
  // The pidfd of an ended process stays readable, so a second call would come if the watch had
  // survived.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(watch, nullptr);
}

}  // namespace
