// The launcher's start and end: logs, the single-instance lock
// "velmora_kestin", the assistant's architect, the main window and its
// message loop. While the window runs, SIGTERM, SIGINT and SIGHUP close it
// as its close box does (unless the signal was ignored at the start, as
// nohup leaves SIGHUP). Returns the process's exit code: 2 after the window
// closed (also by one of those signals),
// 0 when another launcher runs or an error ended a running launcher,
// start_failed_exit_code when the start failed (a box and a line on
// standard error name what failed, and the log the same).
// Call on the GUI thread, after platform::ui::initialize().
#pragma once

namespace kestin {

// The exit code of a launcher that could not start (no display included).
constexpr int start_failed_exit_code = 1;

int run_launcher(int show_command);

}  // namespace kestin
