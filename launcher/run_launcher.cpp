#include "launcher/run_launcher.h"

#include <boost/exception/diagnostic_information.hpp>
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
#include "platform/text.h"
#include "platform/ui/message_loop.h"

namespace kestin {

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
    XLOG_AT_NAMED(log, orvia::log_error, "Run") << platform::utf8_to_wide(e.what());
    return 0;
  }
  if (!instance->try_lock()) {
    XLOG_AT_NAMED(log, orvia::log_debug, "Run") << L"velmora_kestin have runing !";
    return 0;
  }
  XLOG_AT_NAMED(log, orvia::log_debug, "Run") << L" ========== KESTIN START ========";
  int result = 0;
  try {
    auto stg = std::make_unique<orvia::main_run_stg>();
    auto arch = std::make_unique<orvia::architect>(L"kestin", stg.get());
    arch->start_work();
    auto loop = std::make_unique<platform::ui::message_loop>();
    auto dlg = std::make_unique<CMainDlg>();
    const platform::ui::hwnd h = dlg->create(loop.get());
    platform::ui::window* w = platform::ui::find_local_window(h);
    if (!w) return 0;
    w->show(show_command);
    result = loop->run();
    arch->stop_work();
    XLOG_AT_NAMED(log, orvia::log_debug, "Run") << L" =========== KESTIN END ===========";
    orvia::notice_queue::clear_ins();
    dlg.reset();
    loop.reset();
    arch.reset();
    stg.reset();
  } catch (const orvia::orvia_err& e) {
    XLOG_AT_NAMED(log, orvia::log_error, "Run") << platform::utf8_to_wide(boost::diagnostic_information(e));
    result = 0;
  } catch (const std::exception& e) {
    XLOG_AT_NAMED(log, orvia::log_error, "Run") << platform::utf8_to_wide(e.what());
    result = 0;
  } catch (...) {
    XLOG_AT_NAMED(log, orvia::log_error, "Run") << L"UNKONW ERR";
    result = 0;
  }
  return result;
}

}  // namespace kestin
