#include "common/log_setup.h"

#include <memory>
#include <mutex>

#include "platform/paths.h"

namespace orvia {

void setup_log(log_def::def_t kind, const log_setup_options& options) {
  xlogger_holder* holder = log_ins(kind);
  if (!holder) return;
  logkit::logger& logger = *holder->logger;
  std::lock_guard<std::mutex> lock(logger.setup_mutex());
  logkit::writer& writer = logger.get_writer();
  const bool first_setup = !writer.configured();
  if (first_setup) {
    writer.add_formatter(std::make_unique<logkit::number_formatter>());
    writer.add_formatter(std::make_unique<logkit::time_formatter>(options.time_format));
    writer.add_formatter(std::make_unique<logkit::newline_formatter>());
    if (options.console) writer.add_destination(std::make_unique<logkit::console_destination>());
    if (options.debugger) writer.add_destination(std::make_unique<logkit::debugger_destination>());
  }
  if (!options.file.empty() && !writer.writes_to_file(platform::native_path(options.file))) {
    logkit::file_settings settings;
    settings.initial_overwrite = options.initial_overwrite;
    settings.flush_each_line = options.flush_each_line;
    settings.append = options.append;
    writer.add_destination(std::make_unique<logkit::file_destination>(options.file, settings));
  }
  if (options.threshold != 0) holder->level->store(options.threshold);
  logger_flush_cached(&logger, &writer);
}

void setup_program_logs(const std::wstring& folder, const std::wstring& name) {
  struct program_log {
    log_def::def_t kind;
    const wchar_t* time_format;
    const wchar_t* ending;
  };
  static const program_log kLogs[] = {
      {log_def::main_log, L"  $yyyy-$MM-$dd $hh:$mm:$ss  ", L"_main.log"},
      {log_def::rt_log, L"  $yyyy-$MM-$dd $hh:$mm:$ss ", L"_rt.log"},
      {log_def::auto_log, L" $yyyy-$MM-$dd $hh:$mm:$ss  ", L"_auto.log"},
  };
  for (const auto& log : kLogs) {
    log_setup_options options;
    options.time_format = log.time_format;
    options.file = folder + L"\\" + name + log.ending;
    setup_log(log.kind, options);
  }
}

}  // namespace orvia
