/*
 * Sets up the engine's three logs from one table, so they differ only in kind and file name and
 * share one format and threshold.
 */
#include "http/http_env.h"

#include "common/log_setup.h"

namespace http {

void http_env::init_logs(const std::wstring& dir) {
  struct proxy_log {
    log_def::def_t kind;
    const wchar_t* file;
  };
  static const proxy_log kLogs[] = {
      {log_def::main_log, L"\\seer_main.log"},
      {log_def::fps_log, L"\\seer_fps.log"},
      {log_def::data_log, L"\\seer_data.log"},
  };
  for (const auto& log : kLogs) {
    // Built anew on each pass, so no setting carries over from the log before.
    orvia::log_setup_options options;
    options.time_format = L"$hh:$mm.$ss ";
    options.file = dir + log.file;
    options.console = false;
    options.debugger = false;
    options.threshold = orvia::log_info;
    orvia::setup_log(log.kind, options);
  }
}

}  // namespace http
