// Setting up the process's logs: the prefixes, destinations and threshold of
// one log kind, and the set-up of the three program logs that every program
// of the system makes.
#pragma once

#include <string>

#include "platform/context/xlogger.h"

namespace orvia {

// How one log kind is set up.
struct log_setup_options {
  std::wstring time_format;  // the time prefix, in the tokens of logkit::time_formatter
  std::wstring file;         // the log file; empty for none
  bool console = true;       // standard output
  bool debugger = true;      // the debugger output
  bool initial_overwrite = false;  // empty the file at set-up
  bool flush_each_line = true;     // off: lines are held back and written in blocks (and at exit)
  bool append = true;              // write at the end of the file
  int threshold = 0;         // written to the log's level when not 0
};

// Sets up log `kind`: a message number, then the time, in front of each line
// and a line end after it; the destinations of `options`; then the lines cached
// before the set-up are written out. Set-up is done once per kind: a kind
// already set up only gains `options.file` as one more destination (when it is
// not written to already) and the threshold, so prefixes, line ends and
// console lines never double. That file's lines carry the time format of the
// set-up that added it; when it differs from the first set-up's, its running
// number counts from that set-up on. A file that cannot be opened is reported once
// on stderr; the other destinations still work. Thread-safe.
void setup_log(log_def::def_t kind, const log_setup_options& options);

// The three program logs in `folder`, which must exist (it is not created):
//   main log       folder + "/" + name + "_main.log"  "  $yyyy-$MM-$dd $hh:$mm:$ss  "
//   real-time log  folder + "/" + name + "_rt.log"    "  $yyyy-$MM-$dd $hh:$mm:$ss "
//   auto-task log  folder + "/" + name + "_auto.log"  " $yyyy-$MM-$dd $hh:$mm:$ss  "
// each appended to, flushed per line, and copied to the console and the
// debugger output. The path is normalised ('/' only).
void setup_program_logs(const std::wstring& folder, const std::wstring& name);

}  // namespace orvia
