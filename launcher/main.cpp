// The launcher program Kestin. It reads no command line.
#include <signal.h>

#include <cstdio>

#include "launcher/run_launcher.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"

int main() {
  // A reader of the launcher's stdout or stderr that has gone (a closed
  // terminal, a pipe) makes a write fail, never ends the launcher.
  ::signal(SIGPIPE, SIG_IGN);
  if (!platform::ui::initialize()) {
    std::fprintf(stderr, "Kestin: no X display\n");
    return kestin::start_failed_exit_code;
  }
  return kestin::run_launcher(platform::ui::SW_SHOW);
}
