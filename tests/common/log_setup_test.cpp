/*
 * Runs log scenarios in child processes and compares the log files, standard output and standard
 * error they leave with exact text. A test makes a temporary folder, hands its path to
 * run_scenario, which starts log_peer with the scenario name and that folder, and reads the files
 * once the child has ended. The exit code is checked first, because a peer that refused its
 * arguments returns 2 and leaves nothing worth comparing. The expected times are constant because
 * the peer fixes its clock.
 */
#include "common/log_setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/child_process.h"

namespace {

// Each piece keeps its newline, so pieces can be joined again into the exact output. Text after
// the last newline is dropped: "a\nb" gives just "a\n".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start + 1));
  }
  return lines;
}

// The scenario name must be one that log_peer's main compares against. The peer is looked for in
// the folder of the test binary.
test_support::child_result run_scenario(const std::string& name, const std::string& folder) {
  return test_support::run_child(test_support::binary_folder() + "/log_peer", {name, folder});
}

TEST(program_logs, golden_lines_of_each_kind) {
  test_support::temp_folder folder;
  auto run = run_scenario("program-logs", folder.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Numbers count per log kind, and a line cached before the set-up already has its number: "early
  // main" is 1, so the first line after the set-up is 2.
  const std::string main_log =
      "  2010-03-26 14:05:09  1[info : scenario::program_logs] : early main\n"
      "  2010-03-26 14:05:09  2[info : scenario::program_logs] : \xE4\xB8\xAD\xE6\x96\x87 text 17\n";
  const std::string rt_log = "  2010-03-26 14:05:09 1[dbg: scenario::program_logs] : rt line\n";
  const std::string auto_log =
      " 2010-03-26 14:05:09  1[info : scenario::program_logs] : early auto 1\n"
      " 2010-03-26 14:05:09  2[dbg: scenario::program_logs] : early auto 2\n"
      " 2010-03-26 14:05:09  3[err: scenario::program_logs] : auto line\n";
  EXPECT_EQ(test_support::read_file(folder.path() + "/prog_main.log"), main_log);
  EXPECT_EQ(test_support::read_file(folder.path() + "/prog_rt.log"), rt_log);
  EXPECT_EQ(test_support::read_file(folder.path() + "/prog_auto.log"), auto_log);
  // The console gets the same lines as UTF-8, in the order they were written:
  // each kind's cached lines at its set-up (main, then rt, then auto).
  const auto main_lines = lines_of(main_log);
  const auto auto_lines = lines_of(auto_log);
  EXPECT_EQ(run.out, main_lines[0] + auto_lines[0] + auto_lines[1] + main_lines[1] + rt_log + auto_lines[2]);
}

TEST(program_logs, debugger_output_gets_the_console_lines) {
  test_support::temp_folder folder;
  ::setenv("VELMORA_DEBUG_OUTPUT", "1", 1);  // this test's own process; the child inherits it
  auto run = run_scenario("program-logs", folder.path());
  ::unsetenv("VELMORA_DEBUG_OUTPUT");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("  2010-03-26 14:05:09  1[info : scenario::program_logs] : early main\n"), std::string::npos)
      << run.out;
  // Whole streams are compared, so a stray message on standard error fails the test too.
  EXPECT_EQ(run.err, run.out);
}

TEST(program_logs, second_setup_adds_no_prefix_and_no_line) {
  test_support::temp_folder folder;
  ::mkdir((folder.path() + "/second").c_str(), 0700);
  // The subfolder has to exist before the child starts, since the set-up does not create folders.
  auto run = run_scenario("setup-twice", folder.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(test_support::read_file(folder.path() + "/host_main.log"),
            "  2010-03-26 14:05:09  1[info : scenario::setup_twice] : one\n"
            "  2010-03-26 14:05:09  2[info : scenario::setup_twice] : two\n");
  // The new file is one more destination and gets the lines from then on.
  EXPECT_EQ(test_support::read_file(folder.path() + "/second/lib_main.log"),
            "  2010-03-26 14:05:09  2[info : scenario::setup_twice] : two\n");
  // Three set-up calls still leave one console copy of each line.
  EXPECT_EQ(run.out,
            "  2010-03-26 14:05:09  1[info : scenario::setup_twice] : one\n"
            "  2010-03-26 14:05:09  2[info : scenario::setup_twice] : two\n");
}

TEST(program_logs, missing_folder_keeps_the_console_and_says_so_once) {
  test_support::temp_folder folder;
  auto run = run_scenario("missing-folder", folder.path());
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("1[info : scenario::missing_folder] : still on the console\n"), std::string::npos);
  EXPECT_NE(run.out.find("2[info : scenario::missing_folder] : and again\n"), std::string::npos);
  // One message per file that could not be opened, none per line.
  for (const char* file : {"prog_main.log", "prog_rt.log", "prog_auto.log"}) {
    // When the name is absent, first is npos and first + 1 wraps to 0, so the second search covers
    // the whole text and just the first check fails.
    const size_t first = run.err.find(file);
    EXPECT_NE(first, std::string::npos) << file;
    EXPECT_EQ(run.err.find(file, first + 1), std::string::npos) << file;
  }
  struct stat info {};
  EXPECT_NE(::stat((folder.path() + "/does").c_str(), &info), 0) << "the folder is not created";
}

TEST(program_logs, file_only_setup_overwrites_and_applies_its_threshold) {
  test_support::temp_folder folder;
  const std::string file = folder.path() + "/seer_fps.log";
  // Old content is planted so that the comparison below shows the file was emptied at set-up and
  // not appended to.
  FILE* old = std::fopen(file.c_str(), "w");
  std::fputs("old content\n", old);
  std::fclose(old);
  auto run = run_scenario("file-only", folder.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // The cached debug line gets through although the threshold is info, while the debug line
  // written after the set-up is missing and uses up no number: the info line is 2, not 3.
  EXPECT_EQ(test_support::read_file(file),
            "14:05.09 1[dbg: scenario::file_only_with_threshold] : cached debug, made while the threshold let it in\n"
            "14:05.09 2[info : scenario::file_only_with_threshold] : use mem cache!\n");
}

TEST(program_logs, lines_held_back_by_an_unflushed_file_reach_it_at_exit) {
  test_support::temp_folder folder;
  auto run = run_scenario("held-back", folder.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The console is off in this scenario, so the size line is the whole output.
  EXPECT_EQ(run.out, "size before exit: 0\n");
  // The error line waits like the info line; its level does not force a flush.
  EXPECT_EQ(test_support::read_file(folder.path() + "/seer_data.log"),
            "14:05:09 1[info : scenario::held_back_lines] : held 1\n"
            "14:05:09 2[err: scenario::held_back_lines] : held 2\n");
}

}  // namespace
