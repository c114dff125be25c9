// The launcher's start and end: logs, the single-instance lock
// "velmora_kestin", the assistant's architect, the main window and its
// message loop. Returns the process's exit code: 2 after the window closed,
// 0 when another launcher runs or the start failed.
// Call on the GUI thread, after platform::ui::initialize().
#pragma once

namespace kestin {

int run_launcher(int show_command);

}  // namespace kestin
