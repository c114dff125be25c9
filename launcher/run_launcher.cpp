#include "launcher/run_launcher.h"

#include <signal.h>

#include <cstdio>
#include <memory>

#include "assistant_core/architect.h"
#include "assistant_core/run_stg.h"
#include "bus/kestin/notice_queue.h"
#include "common/install_folders.h"
#include "common/orvia_err.h"
#include "launcher/main_dlg.h"
#include "platform/context/xlogger.h"
#include "platform/named_lock.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/signal_watch.h"

namespace kestin {

namespace {

// A start that cannot go on: the user is told what failed, in a box and on
// standard error, the log gets the same line, and the process ends with
// start_failed_exit_code.
int start_failed(xlogger_holder* log, const std::wstring& what, const std::wstring& why) {
  const std::wstring text = L"Kestin无法启动：" + what + L"\n" + why;
  XLOG_AT_NAMED(log, orvia::log_error, "Run") << what << L": " << why;
  std::fprintf(stderr, "Kestin: %s: %s\n", platform::wide_to_utf8(what).c_str(), platform::wide_to_utf8(why).c_str());
  platform::ui::message_box(0, text, L"Velmora提醒", platform::ui::MB_OK | platform::ui::MB_ICONERROR);
  return start_failed_exit_code;
}

}  // namespace

int run_launcher(int show_command) {
  // Windows always has the Templates folder; a fresh Linux home may not, and
  // the logs would be lost without it.
  try {
    orvia::make_folder(platform::templates_folder());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Kestin: %s\n", e.what());
  }
  orvia::architect::log_init(platform::templates_folder(), L"kestin");
  xlogger_holder* log = log_ins(log_def::main_log);
  std::unique_ptr<platform::named_lock> instance;
  try {
    instance = std::make_unique<platform::named_lock>(L"velmora_kestin");
  } catch (const std::exception& e) {
    return start_failed(log, L"单实例锁无法建立", platform::utf8_to_wide(e.what()));
  }
  if (!instance->try_lock()) {
    XLOG_AT_NAMED(log, orvia::log_debug, "Run") << L"velmora_kestin have runing !";
    return 0;
  }
  XLOG_AT_NAMED(log, orvia::log_debug, "Run") << L" ========== KESTIN START ========";
  int result = 0;
  // Past the window's creation a failure is no start failure: the user has
  // seen the launcher, and its end is logged as before.
  bool started = false;
  std::wstring failure;
  try {
    auto stg = std::make_unique<orvia::main_run_stg>();
    auto arch = std::make_unique<orvia::architect>(L"kestin", stg.get());
    arch->start_work();
    auto loop = std::make_unique<platform::ui::message_loop>();
    auto dlg = std::make_unique<CMainDlg>();
    const platform::ui::hwnd h = dlg->create(loop.get());
    platform::ui::window* w = platform::ui::find_local_window(h);
    if (!w) return start_failed(log, L"主窗口无法创建", L"CMainDlg");
    started = true;
    w->show(show_command);
    {
      // A desktop session ends its programs with SIGTERM, a terminal with
      // SIGINT or SIGHUP: the launcher then closes as its close box has it.
      platform::ui::signal_watch end_signals({SIGTERM, SIGINT, SIGHUP}, [log, h](int number) {
        XLOG_AT_NAMED(log, orvia::log_info, "Run")
            << platform::utf8_to_wide(platform::signal_name(number)) << L": closing as the close box does";
        platform::ui::post_message(h, platform::ui::WM_COMMAND, platform::ui::IDCANCEL, 0);
      });
      result = loop->run();
    }
    arch->stop_work();
    XLOG_AT_NAMED(log, orvia::log_debug, "Run") << L" =========== KESTIN END ===========";
    orvia::notice_queue::clear_ins();
    dlg.reset();
    loop.reset();
    arch.reset();
    stg.reset();
  } catch (const std::exception& e) {
    // The error's own text (it names the file of a damaged configuration);
    // Boost's diagnostic of an orvia_err says only "std::exception".
    failure = orvia::error_text(e);
  } catch (...) {
    failure = L"UNKONW ERR";
  }
  if (failure.empty()) return result;
  if (!started) return start_failed(log, L"环境启动失败", failure);
  XLOG_AT_NAMED(log, orvia::log_error, "Run") << failure;
  return 0;
}

}  // namespace kestin
