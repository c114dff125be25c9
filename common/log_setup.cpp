#include "common/log_setup.h"

#include <memory>
#include <mutex>
#include <vector>

#include "common/install_folders.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace orvia {
namespace {

// A line's prefixes and end: the running number, then the time in front of
// it, then the line end (the prefix added last comes first).
std::vector<std::unique_ptr<logkit::formatter>> line_formatters(const std::wstring& time_format) {
  std::vector<std::unique_ptr<logkit::formatter>> formatters;
  formatters.push_back(std::make_unique<logkit::number_formatter>());
  formatters.push_back(std::make_unique<logkit::time_formatter>(time_format));
  formatters.push_back(std::make_unique<logkit::newline_formatter>());
  return formatters;
}

}  // namespace

void setup_log(log_def::def_t kind, const log_setup_options& options) {
  xlogger_holder* holder = log_ins(kind);
  if (!holder) return;
  logkit::logger& logger = *holder->logger;
  std::lock_guard<std::mutex> lock(logger.setup_mutex());
  logkit::writer& writer = logger.get_writer();
  const bool first_setup = !writer.configured();
  // The time format names the layout: a later set-up of another format gives
  // its file that format, and the lines before never gain a second prefix.
  const std::string layout = platform::wide_to_utf8(options.time_format);
  if (first_setup) {
    for (auto& f : line_formatters(options.time_format)) writer.add_formatter(std::move(f));
    writer.set_layout_name(layout);
    if (options.console) writer.add_destination(std::make_unique<logkit::console_destination>());
    if (options.debugger) writer.add_destination(std::make_unique<logkit::debugger_destination>());
  }
  if (!options.file.empty() && !writer.writes_to_file(platform::native_path(options.file))) {
    logkit::file_settings settings;
    settings.initial_overwrite = options.initial_overwrite;
    settings.flush_each_line = options.flush_each_line;
    settings.append = options.append;
    writer.add_destination(std::make_unique<logkit::file_destination>(options.file, settings), layout,
                           line_formatters(options.time_format));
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
    options.file = folder_under(folder, L"/" + name + log.ending);
    setup_log(log.kind, options);
  }
}

}  // namespace orvia
