// What the stand-in host reads from outside: the periodic task times (from
// --task-times or the setting "host_task_times"), the command lines of its
// standard input, and the texts of others (cloud replies, error texts that
// quote them) it puts into its status lines. Pure text handling;
// thread-safe.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "core/architect/run_stg.h"

namespace velmora_host {

// A text that cannot be read; what() says why.
class bad_input : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Applies `times` to `schedule`: entries separated by ',', each
// "<task>:<period_s>:<first_delay_s>" with task one of cube_upgrade,
// host_upgrade, memctrl; a period of 1 to 86400 s, a first delay of 0 to
// 86400 s. An empty text changes nothing. Throws bad_input (and changes
// nothing) for anything else.
void apply_task_times(const std::string& times, orvia::main_run_schedule& schedule);

// The words of a command line, split at blanks and tabs (a trailing '\r'
// dropped). Empty for a blank line.
std::vector<std::string> command_words(const std::string& line);

// A whole non-negative decimal number up to `max`; throws bad_input.
long parse_count(const std::string& text, long max);

// The usage of the command `name`: its name and the words it takes
// ("login USER PASSWORD", "install KEY [VERSION]", "cubes"); "" for a name
// that is no command.
std::string command_usage(const std::string& name);

// What is wrong with the words of a command line (the command's name first)
// for its usage: "" when they fit (and for a name that is no command),
// "missing " and the missing words ("missing PASSWORD"), or "too many
// arguments".
std::string argument_problem(const std::vector<std::string>& words);

// `text` as one short line a person can read: each control character and
// each run of blanks becomes one blank, blanks at both ends go, each byte
// that is not part of well-formed UTF-8 becomes '?'; past `max_chars`
// characters the rest is cut and "... (<size of text> bytes)" follows.
std::string printable_excerpt(const std::string& text, std::size_t max_chars);

}  // namespace velmora_host
