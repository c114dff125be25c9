// A fresh process for the log set-up tests: the process-wide logs can be set
// up only once per process, so each scenario runs here. The clock is fixed at
// 2010-03-26 14:05:09 (TZ comes from the test). Usage: log_peer SCENARIO FOLDER
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "common/log_setup.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace scenario {

xlogger_holder* main_log() { return log_ins(log_def::main_log); }
xlogger_holder* rt_log() { return log_ins(log_def::rt_log); }
xlogger_holder* auto_log() { return log_ins(log_def::auto_log); }

// Lines before the set-up on kinds 2 and 1, then the set-up, then one line
// of each level.
void program_logs(const std::wstring& folder) {
  XLOG_INFO(auto_log()) << "early auto 1";
  XLOG_DBG(auto_log()) << "early auto 2";
  XLOG_INFO(main_log()) << "early main";
  orvia::setup_program_logs(folder, L"prog");
  XLOG_INFO(main_log()) << L"\u4E2D\u6587 text " << 17;
  XLOG_DBG(rt_log()) << "rt line";
  XLOG_ERR(auto_log()) << "auto line";
}

// The host and the library both set up the logs.
void setup_twice(const std::wstring& folder) {
  orvia::setup_program_logs(folder, L"host");
  XLOG_INFO(main_log()) << "one";
  orvia::setup_program_logs(folder, L"host");
  orvia::setup_program_logs(folder + L"/second/", L"lib");
  XLOG_INFO(main_log()) << "two";
}

void missing_folder(const std::wstring& folder) {
  orvia::setup_program_logs(folder + L"/does/not/exist", L"prog");
  XLOG_INFO(main_log()) << "still on the console";
  XLOG_INFO(main_log()) << "and again";
}

// A set-up that writes only to `file`, with its own time format.
orvia::log_setup_options file_only_options(const std::wstring& file, const std::wstring& time_format) {
  orvia::log_setup_options options;
  options.time_format = time_format;
  options.file = file;
  options.console = false;
  options.debugger = false;
  return options;
}

// The proxy's and the updater's kind of set-up: no console, own time format,
// a threshold, a file emptied at set-up.
void file_only_with_threshold(const std::wstring& folder) {
  orvia::log_setup_options options = file_only_options(folder + L"\\seer_fps.log", L"$hh:$mm.$ss ");
  options.initial_overwrite = true;
  options.threshold = orvia::log_info;
  XLOG_DBG(log_ins(log_def::fps_log)) << "cached debug, made while the threshold let it in";
  orvia::setup_log(log_def::fps_log, options);
  XLOG_DBG(log_ins(log_def::fps_log)) << "dropped debug";
  XLOG_INFO(log_ins(log_def::fps_log)) << "use mem cache!";
}

// A file that is not flushed per line: the lines wait in memory while the
// process runs and reach the file when it exits. Prints the file's size
// before the exit.
void held_back_lines(const std::wstring& folder) {
  orvia::log_setup_options options = file_only_options(folder + L"/seer_data.log", L"$hh:$mm:$ss ");
  options.flush_each_line = false;
  orvia::setup_log(log_def::data_log, options);
  XLOG_INFO(log_ins(log_def::data_log)) << "held 1";
  XLOG_ERR(log_ins(log_def::data_log)) << "held 2";
  struct stat info {};
  ::stat(platform::native_path(options.file).c_str(), &info);
  std::printf("size before exit: %lld\n", static_cast<long long>(info.st_size));
}

}  // namespace scenario

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::tm utc{};
  utc.tm_year = 110, utc.tm_mon = 2, utc.tm_mday = 26, utc.tm_hour = 6, utc.tm_min = 5, utc.tm_sec = 9;
  const auto fixed = std::chrono::system_clock::from_time_t(::timegm(&utc));
  logkit::set_clock([fixed] { return fixed; });

  const std::string name = argv[1];
  const std::wstring folder = platform::utf8_to_wide(argv[2]);
  if (name == "program-logs") scenario::program_logs(folder);
  else if (name == "setup-twice") scenario::setup_twice(folder);
  else if (name == "missing-folder") scenario::missing_folder(folder);
  else if (name == "file-only") scenario::file_only_with_threshold(folder);
  else if (name == "held-back") scenario::held_back_lines(folder);
  else return 2;
  std::fflush(stdout);
  return 0;
}
