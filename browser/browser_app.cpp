/*
 * Carries one browser process from its command line to its exit code. The account is parsed first,
 * because the environment is started from it, the logs go to a folder named by the environment's
 * settings, and the page controller is chosen by the account's game. Once start_app has succeeded,
 * run_browser starts the real-time unit, looks for the launcher, makes the dialog and runs the
 * message loop. The ways out after that point call shut_down, which ends the page before the
 * dispatcher's units.
 */
#include "browser/browser_app.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "browser/farm_store.h"
#include "browser/launcher_link.h"
#include "browser/main_browser_ctrl.h"
#include "browser/main_dlg.h"
#include "browser/qqfarm_browser_ctrl.h"
#include "browser/seer_ctrl.h"
#include "browser/tarvin_env.h"
#include "common/conf_loader.h"
#include "common/log_setup.h"
#include "common/orvia_err.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window.h"
#include "sqlite/cpp_sqlite3_exception.h"

namespace orvia {

namespace ui = platform::ui;

game_account account_from_command_line(const std::wstring& command_line) {
  game_account account;
  // The error names the command line, never its text, which may hold a
  // password.
  load_conf(platform::wide_to_utf8(command_line), L"command line", account, &read_game_account);
  return account;
}

browser_app::browser_app(const std::wstring& command_line) : account(account_from_command_line(command_line)) {
  // No log exists yet at this point, so the flag carries the fact to start_app, which reports it
  // once the logs are open.
  if (!account.password.empty()) {
    account.password.clear();
    password_dropped = true;
  }
}

// Covers the early returns of run_browser that do not call shut_down themselves, such as a failed
// start.
browser_app::~browser_app() { shut_down(); }

void browser_app::init_logs(const std::wstring& logs_folder) {
  std::error_code error;
  // The error_code overload does not throw for a folder that cannot be made, and the result is
  // ignored, so the start goes on.
  std::filesystem::create_directories(platform::native_path(logs_folder), error);
  setup_program_logs(logs_folder, L"tarvin");
  main_log = ::log_ins(log_def::main_log);
}

void browser_app::create_ctrl() {
  if (account.game == L"qqfarm") {
    // What the launcher tells the user when this start fails names the file.
    const std::string store = platform::native_path(tarvin_env::ins()->account_file(L"farm.db"));
    try {
      open_farm_db(store);
    } catch (const CppSQLite3Exception& e) {
      // Rethrown as a standard exception that names the file, so run_browser's handler reports it
      // and ends with exit_start_failed. ctrl is still empty then.
      throw std::runtime_error("the farm store " + store + " cannot be opened: " + e.what());
    }
    ctrl = std::make_shared<qqfarm_browser_ctrl>();
  } else if (account.game == L"main") {
    ctrl = std::make_shared<main_browser_ctrl>();
  }
}

void browser_app::shut_down() {
  if (shut_) return;
  // Set before the work, so a nested or repeated call returns at once. Below, all units are told
  // to stop before any is joined.
  shut_ = true;
  if (ctrl) ctrl->close();
  seer_ctrl::ins().stop();
  dispatcher.stop_all();
  dispatcher.join_all();
}

std::unique_ptr<browser_app> create_browser_app(const std::wstring& command_line) {
  return std::make_unique<browser_app>(command_line);
}

namespace {

// Steps before the window: account, environment, logs, page controller.
// Returns the exit code of a failed start, or -1.
int start_app(browser_app& app) {
  tarvin_env* env = tarvin_env::ins();
  env->init_start(app.account, nullptr);
  // main_log is null until this call, so nothing may log through it earlier.
  app.init_logs(env->load_kestin_conf()->logs_path());
  XLOG_INFO(app.main_log) << L"browser of " << platform::utf8_to_wide(to_log_string(app.account)) << L" starting";
  if (app.password_dropped) {
    XLOG_ERR(app.main_log) << L"the password on the command line is not used";
  }
  app.create_ctrl();
  if (!app.ctrl) {
    XLOG_ERR(app.main_log) << L"no page for the game \"" << app.account.game << L"\"";
    ui::message_box(0, L"不支持的游戏: " + app.account.game, L"Velmora提醒", ui::MB_OK);
    return exit_unknown_game;
  }
  // -1 lies outside the exit codes, so the caller's test for >= 0 also holds for code 0.
  return -1;
}

}  // namespace

int run_browser(const std::wstring& command_line, int show_command) {
  std::unique_ptr<browser_app> app;
  try {
    app = create_browser_app(command_line);
  } catch (const orvia_err& e) {
    std::cerr << "Tarvin: the command line is no game account: " << platform::wide_to_utf8(e.msg()) << "\n";
    return exit_bad_command_line;
  }
  if (!ui::initialize()) {
    std::cerr << "Tarvin: no X display\n";
    return exit_start_failed;
  }
  try {
    const int failed = start_app(*app);
    if (failed >= 0) return failed;
  } catch (const orvia_err& e) {
    std::cerr << "Tarvin: start-up failed: " << platform::wide_to_utf8(e.msg()) << "\n";
    // Fetched afresh because the failure may have come before init_logs set app->main_log.
    XLOG_ERR(::log_ins(log_def::main_log)) << L"start-up failed: " << e.msg();
    return exit_start_failed;
  } catch (const std::exception& e) {
    std::cerr << "Tarvin: start-up failed: " << e.what() << "\n";
    XLOG_ERR(::log_ins(log_def::main_log)) << L"start-up failed: " << platform::utf8_to_wide(e.what());
    return exit_start_failed;
  }

  app->dispatcher.start_realtime();
  ui::message_loop loop;
  // The dialog gets the loop's address, so the loop is declared first and outlives it; app,
  // declared before both, is destroyed last.
  CMainDlg dialog(app->ctrl, &loop);
  if (!launcher_link::ins().find()) {
    ui::message_box(0, L"未开启Velmora游戏浏览器!", L"Velmora提醒", ui::MB_OK);
    // Called explicitly because the destructor of app would run only after the dialog is gone.
    app->shut_down();
    return exit_no_launcher;
  }
  if (!dialog.create(launcher_link::ins().window())) {
    XLOG_ERR(app->main_log) << L"the dialog could not be made";
    app->shut_down();
    return exit_no_launcher;
  }
  if (ui::window* w = ui::find_local_window(dialog.hwnd())) w->show(show_command);
  const int code = loop.run();
  // The page is closed and the dispatcher's units are joined while the dialog still exists.
  app->shut_down();
  dialog.destroy();
  XLOG_INFO(app->main_log) << L"browser ends with " << code;
  return code;
}

}  // namespace orvia
