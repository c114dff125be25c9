// The farm browser program: its application object and its whole run.
//
// Command line (what the launcher passes, doc/farm_browser.md): the program
// and one argument, the game account as JSON text (isp, game, service,
// username, nickname, password, all strings). Arguments after the program
// are joined with single spaces, so a text split by a shell still reads.
// A password given there is not used (command lines are readable by other
// local users): it is blanked and the argument vector is wiped.
//
// Exit codes: 0 the launcher is missing at start or has gone (watchdog), or
// the window could not be made; 1 closed with IDOK; 2 closed with IDCANCEL
// (the launcher's WM_CLOSE); 3 the command line is no account; 4 the game
// has no page (a box says so); 5 start-up failed otherwise (no display, no
// published settings, farm store).
//
// Thread-safety: the GUI thread runs everything here; the task dispatcher's
// real-time unit and the proxy's worker run beside it until the shut-down
// joins them.
#pragma once

#include <memory>
#include <string>

#include "browser/browser_ctrl.h"
#include "common/game_account.h"
#include "core/task/task_dispatcher.h"
#include "platform/context/xlogger.h"

namespace orvia {

enum browser_exit : int {
  exit_no_launcher = 0,
  exit_ok = 1,
  exit_cancel = 2,
  exit_bad_command_line = 3,
  exit_unknown_game = 4,
  exit_start_failed = 5,
};

class browser_app {
 public:
  // Reads the account from the command-line text. Throws conf_err "load
  // conf failed! content : command line" when the text is not one JSON
  // value, "解析json内容失败! ..." when a key is missing or not a string.
  explicit browser_app(const std::wstring& command_line);
  ~browser_app();
  browser_app(const browser_app&) = delete;
  browser_app& operator=(const browser_app&) = delete;

  // The three program logs "tarvin_main.log", "tarvin_rt.log",
  // "tarvin_auto.log" in `logs_folder` (made when missing).
  void init_logs(const std::wstring& logs_folder);
  // The page controller of the account's game: "qqfarm" opens the farm store
  // (account folder's "farm.db") and makes the farm page's controller,
  // "main" the account manager's; any other game none (exact comparison).
  void create_ctrl();

  // Stops the page (its proxy joined), then every unit of the dispatcher,
  // joined. Idempotent.
  void shut_down();

  std::shared_ptr<browser_ctrl> ctrl;
  task_dispatcher dispatcher;
  xlogger_holder* main_log = nullptr;
  game_account account;
  // Whether the command line held a password (blanked).
  bool password_dropped = false;

 private:
  bool shut_ = false;
};

// The account of a command-line text (see browser_app).
game_account account_from_command_line(const std::wstring& command_line);

std::unique_ptr<browser_app> create_browser_app(const std::wstring& command_line);

// Start-up, message loop and shut-down; returns the exit code.
int run_browser(const std::wstring& command_line, int show_command);

}  // namespace orvia
