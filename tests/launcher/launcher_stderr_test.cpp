// The launcher's standard error when nobody takes what is written to it: a
// browser child's stderr comes through the launcher, which passes it on
// without ever waiting, drops and counts what its own stderr does not take,
// and outlives a reader that has gone.
#include <X11/keysym.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "tests/launcher/launcher_test_kit.h"
#include "tests/launcher/standin_faces.h"
#include "tests/platform/ui/gui_test.h"

using namespace launcher_test;

namespace {

class launcher_stderr : public gui_test::fixture {};

struct stderr_case {
  const char* what;
  bool reader_gone;  // the read end is closed before the launcher starts
};

// The sanitizers of a test build report at exit on stderr with a blocking
// write, which a full pipe would stop: their reports go to files of
// `folder` instead (a report still fails the exit code).
std::vector<std::string> sanitizer_reports_to(const std::string& folder) {
  std::vector<std::string> env;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    const char* now = std::getenv(name);
    env.push_back(std::string(name) + "=" + (now && *now ? std::string(now) + ":" : std::string()) +
                  "log_path=" + folder + "/report");
  }
  return env;
}

// Starts a launcher with the write end `stderr_fd` as its stderr, has a
// chatty child write far more than a pipe holds, and checks that the
// launcher took it all, kept answering and ends as its close box has it.
void chatty_child_through(int stderr_fd) {
  install where;
  test_support::temp_folder reports;
  launcher_process kestin(where, sanitizer_reports_to(reports.path()), stderr_fd);
  const platform::HWND window = launcher_window(kestin.pid());
  ASSERT_NE(window, 0u) << launcher_log();
  const child_info manager = wait_child(where, "tarvin", "show", 60000);
  ASSERT_NE(manager.window, 0u) << launcher_log();
  ASSERT_TRUE(ask_new_tab(manager, farm_account("chatty", "话多")));
  // Every line of the child comes through the launcher: the child is done
  // only when the launcher has read them all.
  ASSERT_TRUE(
      wait_until([&] { return has_line(find_child(where, "chatty").lines, "said") || !kestin.running(); }, 60000))
      << launcher_log();
  ASSERT_TRUE(kestin.running()) << launcher_log();
  EXPECT_TRUE(has_line(find_child(where, "chatty").lines, "said")) << launcher_log();
  EXPECT_TRUE(launcher_answers(window)) << launcher_log();
  key_in_launcher(XK_Escape);
  int code = -1;
  ASSERT_TRUE(kestin.wait_exit(60000, &code)) << launcher_log();
  EXPECT_EQ(code, 2);
  EXPECT_EQ(count_lines_with(launcher_log(), "KESTIN END"), 1) << launcher_log();
  // What the launcher's stderr did not take is counted in its log.
  EXPECT_GE(count_lines_with(launcher_log(), "bytes of browser stderr dropped"), 1) << launcher_log();
}

TEST_F(launcher_stderr, a_chatty_child_never_stops_the_launcher_whatever_its_stderr_does) {
  const stderr_case cases[] = {
      {"a pipe that nobody reads", false},
      {"a pipe whose reader has gone", true},
  };
  for (const stderr_case& c : cases) {
    SCOPED_TRACE(c.what);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    if (c.reader_gone) ::close(fds[0]);
    chatty_child_through(fds[1]);
    if (!c.reader_gone) ::close(fds[0]);
    ::close(fds[1]);
    std::filesystem::remove_all(platform::native_path(platform::templates_folder()));
  }
}

}  // namespace
