#include "common/log_setup.h"

#include <memory>
#include <mutex>

#include "platform/paths.h"

namespace orvia {
namespace {

// Set-ups of one kind from several threads must not both see "not set up".
std::mutex setup_mutex;

}  // namespace

void setup_log(log_def::def_t kind, const log_setup_spec& spec) {
  xlogger_holder* holder = log_ins(kind);
  if (!holder) return;
  std::lock_guard<std::mutex> lock(setup_mutex);
  logkit::logger& logger = *holder->logger;
  logkit::writer& writer = logger.get_writer();
  const bool first_setup = !writer.configured();
  if (first_setup) {
    writer.add_formatter(std::make_unique<logkit::number_formatter>());
    writer.add_formatter(std::make_unique<logkit::time_formatter>(spec.time_format));
    writer.add_formatter(std::make_unique<logkit::newline_formatter>());
    if (spec.console) writer.add_destination(std::make_unique<logkit::console_destination>());
    if (spec.debugger) writer.add_destination(std::make_unique<logkit::debugger_destination>());
  }
  if (!spec.file.empty() && !writer.writes_to_file(platform::native_path(spec.file))) {
    logkit::file_settings settings;
    settings.initial_overwrite = spec.initial_overwrite;
    settings.flush_each_line = spec.flush_each_line;
    settings.append = spec.append;
    writer.add_destination(std::make_unique<logkit::file_destination>(spec.file, settings));
  }
  if (spec.threshold != 0) holder->level->store(spec.threshold);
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
    log_setup_spec spec;
    spec.time_format = log.time_format;
    spec.file = folder + L"\\" + name + log.ending;
    setup_log(log.kind, spec);
  }
}

}  // namespace orvia
