// The updater program, installed beside the host program as
// "Velmora_update.exe" (its Linux file name). It reads no command line.
#include "updater/main_dlg.h"

namespace {

// The program entry of the design: the windows, the dialog and its loop.
int updater_win_main(int show_command) { return run_updater(show_command); }

}  // namespace

int main() { return updater_win_main(platform::ui::SW_SHOWNORMAL); }
