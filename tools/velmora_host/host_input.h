// What the stand-in host reads from outside: the periodic task times (from
// --task-times or the setting "host_task_times") and the command lines of
// its standard input. Pure text handling; thread-safe.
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

}  // namespace velmora_host
