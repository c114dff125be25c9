// Programs started by the system: run and waited for, or started and left to
// run on their own. Programs are started with an argument vector, never
// through a shell; the started program inherits stdin/stdout/stderr (stdin
// is /dev/null for run_and_wait) and no other descriptor, whatever
// close-on-exec flags the rest of the process forgot.
//
// Thread-safe: no state; may be called from any thread.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The folder of the running program (own_program_path() in paths.h is the
// program itself), without the trailing '/'.
std::string own_program_folder();

// `name` when it holds a '/', else the first executable file of that name in
// the folders of $PATH; "" when there is none.
std::string find_program(const std::string& name);

struct run_result {
  bool started = false;  // false: the program could not be started
  int start_error = 0;   // errno of the failed start
  int exit_code = -1;    // the exit status, when it exited
  int signal = 0;        // the signal that ended it, 0 when it exited
  // "" after a normal exit with status 0; else a line that says what
  // happened ("cannot start /x/7zr: No such file or directory", "exit
  // status 2", "ended by signal 9").
  std::string failure_text(const std::string& program) const;
};

// Runs `program` (a path, or a name looked up on $PATH) with `args` as
// argv[1]... and waits for it to end. When `captured_stdout` is given, what
// the program writes to stdout is collected there.
run_result run_and_wait(const std::string& program, const std::vector<std::string>& args,
                        std::string* captured_stdout = nullptr);

struct spawn_result {
  bool started = false;
  int start_error = 0;  // errno when the program could not be started
  long pid = 0;         // the started process
};

// Starts `program` with `args` in a session of its own and does not wait.
// The process is not a child of the caller (it is started through an
// intermediate child that is reaped at once), so it never stays behind as a
// zombie of the caller. Returns only after the program's exec succeeded or
// failed; a failure is reported, with its errno. With `stderr_fd` (a
// descriptor of the caller, such as a pipe's write end) the program's
// stderr goes there instead of the caller's.
spawn_result spawn_detached(const std::string& program, const std::vector<std::string>& args, int stderr_fd = -1);

// Starts `program` with `args` as a child of the caller, in a session of its
// own, and does not wait; `stderr_fd` as for spawn_detached. Returns once
// the exec succeeded or failed (a child whose exec failed is reaped here).
// A started child is the caller's to reap: hold it with
// process_handle::of_child (process_control.h), whose reap() tells how it
// ended.
spawn_result spawn_child(const std::string& program, const std::vector<std::string>& args, int stderr_fd = -1);

// The name of signal `number` ("SIGKILL"), or "signal <number>" for a
// number without one.
std::string signal_name(int number);

// True while process `pid` exists and has not ended (a zombie counts as
// ended).
bool process_alive(long pid);

}  // namespace platform
