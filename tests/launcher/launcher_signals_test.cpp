// The launcher ended by the signals a desktop session or a terminal sends:
// it ends as its close box has it (every browser closed, the end logged,
// exit code 2).
#include <signal.h>

#include <string>

#include "tests/launcher/launcher_test_kit.h"
#include "tests/platform/ui/gui_test.h"

using namespace launcher_test;

namespace {

class launcher_signals : public gui_test::fixture {};

struct ending_signal {
  const char* name;
  int number;
};

TEST_F(launcher_signals, sigterm_sigint_and_sighup_end_the_launcher_as_its_close_box_does) {
  const ending_signal cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
  for (const ending_signal& c : cases) {
    SCOPED_TRACE(c.name);
    running_launcher kestin;
    ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
    ASSERT_NE(open_farm_tab(kestin, "farmer", "农夫").window, 0u) << launcher_log();
    const int lines_before = count_lines_with(launcher_log(), "KESTIN END");
    ::kill(static_cast<pid_t>(kestin.process.pid()), c.number);
    int code = -1;
    ASSERT_TRUE(kestin.process.wait_exit(60000, &code)) << launcher_log();
    EXPECT_EQ(code, 2) << launcher_log();
    EXPECT_EQ(count_lines_with(launcher_log(), "KESTIN END"), lines_before + 1) << launcher_log();
    EXPECT_EQ(count_lines_with(launcher_log(), std::string(c.name) + ": closing as the close box does"), 1)
        << launcher_log();
    for (const char* user : {"tarvin", "farmer"}) {
      const child_info child = find_child(kestin.where, user);
      EXPECT_TRUE(has_line(child.lines, "close")) << user;
      EXPECT_TRUE(wait_until([&] { return process_gone(child.pid); }, 60000)) << user;
    }
  }
}

TEST_F(launcher_signals, sigterm_while_a_box_shows_ends_the_launcher_as_its_close_box_does) {
  running_launcher kestin;
  ASSERT_NE(kestin.manager.window, 0u) << launcher_log();
  // A browser that fails at its start: the launcher tells it in a box.
  ask_new_tab(kestin.manager, farm_account("fail-now", "坏"), 3000);
  ASSERT_TRUE(wait_until([] { return count_lines_with(launcher_log(), "told: ") == 1; }, 60000)) << launcher_log();
  ::kill(static_cast<pid_t>(kestin.process.pid()), SIGTERM);
  int code = -1;
  ASSERT_TRUE(kestin.process.wait_exit(60000, &code)) << launcher_log();
  EXPECT_EQ(code, 2) << launcher_log();
  EXPECT_EQ(count_lines_with(launcher_log(), "KESTIN END"), 1) << launcher_log();
  EXPECT_TRUE(has_line(find_child(kestin.where, "tarvin").lines, "close"));
}

}  // namespace
