// The stand-in host's readers: the periodic task times and command lines.
#include "tools/velmora_host/host_input.h"

#include <gtest/gtest.h>

namespace {

// One text of task times and the six values the schedule must hold after it. Periods and delays
// are in seconds.
struct times_case {
  const char* times;
  int cube_period, cube_delay, host_period, host_delay, mem_period, mem_delay;
};

TEST(host_task_times, designed_times_stay_unless_an_entry_names_the_task) {
  // The empty text shows the designed values that the other rows change in part. Where a task is
  // named twice the later entry wins, so "memctrl:7:3,memctrl:9:4" ends with 9 and 4.
  const times_case cases[] = {
      {"", 3600, 120, 7200, 60, 5, 0},
      {"host_upgrade:30:2", 3600, 120, 30, 2, 5, 0},
      {"cube_upgrade:20:1,memctrl:1:0", 20, 1, 7200, 60, 1, 0},
      {"memctrl:7:3,memctrl:9:4", 3600, 120, 7200, 60, 9, 4},
  };
  for (const times_case& c : cases) {
    SCOPED_TRACE(c.times);
    // A fresh schedule for each row, so that no row sees the times set by the one before.
    orvia::main_run_schedule schedule;
    velmora_host::apply_task_times(c.times, schedule);
    EXPECT_EQ(schedule.cube_upgrade.period_s, c.cube_period);
    EXPECT_EQ(schedule.cube_upgrade.first_delay_s, c.cube_delay);
    EXPECT_EQ(schedule.host_upgrade.period_s, c.host_period);
    EXPECT_EQ(schedule.host_upgrade.first_delay_s, c.host_delay);
    EXPECT_EQ(schedule.memctrl.period_s, c.mem_period);
    EXPECT_EQ(schedule.memctrl.first_delay_s, c.mem_delay);
  }
}

// The rows cover a wrong number of fields, a task name that is not accepted, numbers out of range
// or not numeric, and empty entries. The last row starts with a good entry and host_upgrade must
// still be 7200 afterwards, so the whole text has to be checked before a value is stored.
TEST(host_task_times, bad_times_are_refused_and_change_nothing) {
  for (const char* times :
       {"memctrl", "memctrl:1", "memctrl:1:2:3", "worker:1:1", "memctrl:0:0", "memctrl:-1:0", "memctrl:1:x",
        "memctrl:86401:0", "memctrl:1:99999999999", "host_upgrade:5:1,", ",", "host_upgrade:5:1,bad:1:1"}) {
    SCOPED_TRACE(times);
    orvia::main_run_schedule schedule;
    EXPECT_THROW(velmora_host::apply_task_times(times, schedule), velmora_host::bad_input);
    EXPECT_EQ(schedule.host_upgrade.period_s, 7200);
    EXPECT_EQ(schedule.memctrl.period_s, 5);
  }
}

TEST(host_commands, words_split_at_blanks_and_tabs_without_the_line_end) {
  EXPECT_EQ(velmora_host::command_words("  login\tu42  secret\r"),
            (std::vector<std::string>{"login", "u42", "secret"}));
  EXPECT_TRUE(velmora_host::command_words(" \t\r").empty());
  // The second argument is the largest count accepted: 11 is refused against a limit of 10.
  EXPECT_EQ(velmora_host::parse_count("10019", 0xFFFFFFFFL), 10019);
  EXPECT_THROW(velmora_host::parse_count("", 10), velmora_host::bad_input);
  EXPECT_THROW(velmora_host::parse_count("11", 10), velmora_host::bad_input);
}

TEST(host_commands, missing_or_extra_arguments_are_named_with_the_usage) {
  // An empty problem means the number of words fits the usage. "dance" has both texts empty, so an
  // unknown command shows in its empty usage and not in the problem.
  const struct {
    std::vector<std::string> words;
    const char* usage;
    const char* problem;
  } cases[] = {
      {{"login", "u42", "secret"}, "login USER PASSWORD", ""},
      {{"login", "u42"}, "login USER PASSWORD", "missing PASSWORD"},
      {{"login"}, "login USER PASSWORD", "missing USER PASSWORD"},
      {{"login", "a", "b", "c"}, "login USER PASSWORD", "too many arguments"},
      {{"install", "Rec"}, "install KEY [VERSION]", ""},
      {{"install", "Rec", "1.0"}, "install KEY [VERSION]", ""},
      {{"install"}, "install KEY [VERSION]", "missing KEY"},
      {{"install", "Rec", "1.0", "x"}, "install KEY [VERSION]", "too many arguments"},
      {{"msg"}, "msg ID", "missing ID"},
      {{"sleep"}, "sleep SECONDS", "missing SECONDS"},
      {{"cubes"}, "cubes", ""},
      {{"quit", "now"}, "quit", "too many arguments"},
      {{"dance"}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.size() > 1 ? c.words[0] + " " + c.words[1] : c.words[0]);
    EXPECT_EQ(velmora_host::command_usage(c.words[0]), c.usage);
    EXPECT_EQ(velmora_host::argument_problem(c.words), c.problem);
  }
}

TEST(host_texts, cloud_replies_become_a_printable_excerpt_of_80_bytes) {
  const std::string big(200000, 'x');
  // A run of blanks and control bytes becomes one space, and each byte that is not part of a whole
  // UTF-8 character becomes "?". In the last row 40 z, one space and 39 z fill the 80 bytes, while
  // the count in brackets is the size of the input: 40 + 60 + 41 = 141.
  const struct {
    std::string text;
    std::string excerpt;
  } cases[] = {
      {"bad password", "bad password"},
      {"", ""},
      {"line\r\nend\tof\x01it\x1b[2J", "line end of it [2J"},
      {"raw \xff\xfe\x80 bytes \xe4\xb8", "raw ??? bytes ??"},
      {"\xe4\xb8\xad\xe6\x96\x87 ok", "\xe4\xb8\xad\xe6\x96\x87 ok"},
      {"  spaced   out  ", "spaced out"},
      {big, std::string(80, 'x') + "... (200000 bytes)"},
      {std::string(80, 'y'), std::string(80, 'y')},
      {std::string(40, 'z') + std::string(60, '\x01') + std::string(41, 'z'),
       std::string(40, 'z') + " " + std::string(39, 'z') + "... (141 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(velmora_host::printable_excerpt(c.text, 80), c.excerpt);
  }
  // Never a character cut in half.
  const std::string chinese = std::string(79, 'a') + "\xe4\xb8\xad\xe6\x96\x87";
  // The first Chinese character starts at byte 79 and takes three bytes, so the excerpt runs to 82
  // bytes and passes the limit a little instead of splitting it.
  EXPECT_EQ(velmora_host::printable_excerpt(chinese, 80), std::string(79, 'a') + "\xe4\xb8\xad... (85 bytes)");
}

}  // namespace
