// The farm browser program Tarvin: started by the launcher with the game
// account as its one argument (browser_app.h).
#include <cstring>
#include <string>

#include "browser/browser_app.h"
#include "platform/text.h"
#include "platform/ui/messages.h"

int main(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text.push_back(' ');
    text += argv[i];
  }
  // What other local users can read of this process's command line: the
  // account stays, a password does not.
  try {
    if (!orvia::account_from_command_line(platform::utf8_to_wide(text)).password.empty()) {
      for (int i = 1; i < argc; ++i) std::memset(argv[i], ' ', std::strlen(argv[i]));
    }
  } catch (const std::exception&) {
    // run_browser reports it.
  }
  return orvia::run_browser(platform::utf8_to_wide(text), platform::ui::SW_SHOW);
}
