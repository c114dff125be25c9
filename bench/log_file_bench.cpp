// Lines per second into one file log, from 1 and 4 threads, with the file
// flushed after every line and with lines held back and written in blocks:
//   ours     the log kit with the main log's prefixes (time, running number)
//   spdlog   spdlog's file sink writing byte-identical lines: the same time
//            text, a running number made under its sink lock, the same
//            function name and statement
//   write    a plain loop of one write(2) per line of the same bytes (the
//            floor for a flushed line)
// Each thread logs "cube downloaded, bytes: <n>" with its own n from 1.
//
// One run measures everything (5 repetitions in random interleaving unless
// told otherwise) and ends with the ratios: ours/spdlog in every mode, and
// the flushed line's cost over the plain write loop's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/context/xlogger.h"

namespace {

const char kTimeFormatSpdlog[] = "  %Y-%m-%d %H:%M:%S  ";
const wchar_t kTimeFormatOurs[] = L"  $yyyy-$MM-$dd $hh:$mm:$ss  ";
const std::size_t kTimeTextBytes = 23;  // "  2026-12-17 09:30:00  "

std::string bench_file(const std::string& name) {
  const char* folder = std::getenv("TMPDIR");
  return std::string(folder && *folder ? folder : "/tmp") + "/velmora-log-bench-" + std::to_string(::getpid()) +
         "-" + name;
}

enum class mode { flush_each_line, buffered };

}  // namespace

// The statement both loggers write; its qualified name is part of the line.
namespace cube {
void report_download(xlogger_holder* log, long bytes) { XLOG_INFO(log) << L"cube downloaded, bytes: " << bytes; }
}  // namespace cube

namespace {

const char kStatementFunction[] = "cube::report_download";

// Our log with the main log's formatters and one file destination.
struct ours_log {
  logkit::logger logger;
  std::atomic<int> level{orvia::log_debug};
  xlogger_holder holder{&logger, &level};

  ours_log(const std::string& path, mode how) {
    auto& w = logger.get_writer();
    w.add_formatter(std::make_unique<logkit::number_formatter>());
    w.add_formatter(std::make_unique<logkit::time_formatter>(kTimeFormatOurs));
    w.add_formatter(std::make_unique<logkit::newline_formatter>());
    logkit::file_settings settings;
    settings.flush_each_line = how == mode::flush_each_line;
    w.add_destination(std::make_unique<logkit::file_destination>(std::wstring(path.begin(), path.end()), settings));
    logger.flush_cached();
  }
};

// spdlog's running message number: made by the formatter, which runs under
// the sink's lock, so numbers follow the order of writing as ours do.
class message_number : public spdlog::custom_flag_formatter {
 public:
  explicit message_number(std::shared_ptr<unsigned long> count = std::make_shared<unsigned long>(0))
      : count_(std::move(count)) {}
  void format(const spdlog::details::log_msg&, const std::tm&, spdlog::memory_buf_t& dest) override {
    fmt::format_to(std::back_inserter(dest), "{}", ++*count_);
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<message_number>(count_); }

 private:
  std::shared_ptr<unsigned long> count_;
};

std::shared_ptr<spdlog::logger> make_spdlog(const std::string& path, mode how) {
  auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, false);
  auto logger = std::make_shared<spdlog::logger>("bench", sink);
  auto formatter = std::make_unique<spdlog::pattern_formatter>();
  formatter->add_flag<message_number>('*').set_pattern(std::string(kTimeFormatSpdlog) + "%*[info : %!] : %v");
  logger->set_formatter(std::move(formatter));
  logger->set_level(spdlog::level::trace);
  if (how == mode::flush_each_line) logger->flush_on(spdlog::level::trace);
  return logger;
}

void spdlog_statement(spdlog::logger& logger, long bytes) {
  logger.log(spdlog::source_loc{__FILE__, __LINE__, kStatementFunction}, spdlog::level::info,
             "cube downloaded, bytes: {}", bytes);
}

// One shared log per benchmark run: made by thread 0 before the timed loop
// and removed after it (the loop's start and end are barriers).
ours_log* shared_ours = nullptr;
std::shared_ptr<spdlog::logger> shared_spdlog;
int shared_fd = -1;
std::string shared_path;

void ours_lines(benchmark::State& state, mode how) {
  if (state.thread_index() == 0) {
    shared_path = bench_file("ours.log");
    ::unlink(shared_path.c_str());
    shared_ours = new ours_log(shared_path, how);
  }
  long bytes = 0;
  for (auto _ : state) cube::report_download(&shared_ours->holder, ++bytes);
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    delete shared_ours;  // writes out held-back lines
    ::unlink(shared_path.c_str());
  }
}

void spdlog_lines(benchmark::State& state, mode how) {
  if (state.thread_index() == 0) {
    shared_path = bench_file("spdlog.log");
    ::unlink(shared_path.c_str());
    shared_spdlog = make_spdlog(shared_path, how);
  }
  long bytes = 0;
  for (auto _ : state) spdlog_statement(*shared_spdlog, ++bytes);
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    shared_spdlog.reset();
    ::unlink(shared_path.c_str());
  }
}

// A line as both loggers write it, for the plain write loop.
std::string sample_line() {
  return "  2026-12-17 09:30:00  123456[info : " + std::string(kStatementFunction) +
         "] : cube downloaded, bytes: 12345\n";
}

void write_lines(benchmark::State& state) {
  if (state.thread_index() == 0) {
    shared_path = bench_file("write.log");
    shared_fd = ::open(shared_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (shared_fd < 0) state.SkipWithError("cannot open the file");
  }
  const std::string line = sample_line();
  for (auto _ : state) {
    if (::write(shared_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::abort();
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    ::close(shared_fd);
    ::unlink(shared_path.c_str());
  }
}

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Both loggers write the same bytes but for the time of day: checked before
// anything is measured.
bool lines_are_identical() {
  const std::string ours_path = bench_file("check-ours.log");
  const std::string spdlog_path = bench_file("check-spdlog.log");
  {
    ours_log ours(ours_path, mode::flush_each_line);
    auto spd = make_spdlog(spdlog_path, mode::flush_each_line);
    for (long bytes : {1L, 22L, 333L}) {
      cube::report_download(&ours.holder, bytes);
      spdlog_statement(*spd, bytes);
    }
  }
  const auto a = lines_of(ours_path);
  const auto b = lines_of(spdlog_path);
  ::unlink(ours_path.c_str());
  ::unlink(spdlog_path.c_str());
  bool same = a.size() == 3 && b.size() == 3;
  for (std::size_t i = 0; same && i < a.size(); ++i) {
    same = a[i].size() == b[i].size() && a[i].compare(kTimeTextBytes, std::string::npos, b[i], kTimeTextBytes) == 0;
    if (!same) std::cerr << "ours:   " << a[i] << "\nspdlog: " << b[i] << "\n";
  }
  if (same) std::cout << "line written by both: " << a[2] << "\n";
  return same;
}

// Keeps the lines per second of every run (the medians, with repetitions)
// for the ratios at the end.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      const auto found = run.counters.find("items_per_second");
      if (found != run.counters.end()) rates[run.run_name.str()] = found->second.value;
    }
  }
  std::map<std::string, double> rates;
};

std::string name_of(const std::string& kit, const std::string& how, int threads) {
  return "lines/" + kit + (how.empty() ? "" : "/" + how) + "/real_time/threads:" + std::to_string(threads);
}

void print_ratios(const std::map<std::string, double>& rates) {
  auto rate = [&](const std::string& name) {
    const auto found = rates.find(name);
    return found == rates.end() ? 0.0 : found->second;
  };
  std::printf("\n%-28s %14s %14s %14s %10s %12s\n", "mode", "ours lines/s", "spdlog lines/s", "write lines/s",
              "ours/spd", "write/ours");
  for (const std::string how : {"flush", "buffered"}) {
    for (int threads : {1, 4}) {
      const double ours = rate(name_of("ours", how, threads));
      const double spd = rate(name_of("spdlog", how, threads));
      const double plain = how == "flush" ? rate(name_of("write", "", threads)) : 0.0;
      std::printf("%-28s %14.0f %14.0f %14.0f %9.2fx", (how + ", " + std::to_string(threads) + " thread(s)").c_str(),
                  ours, spd, plain, spd > 0 ? ours / spd : 0.0);
      // How many times the plain loop's time one of our flushed lines takes.
      if (plain > 0 && ours > 0) std::printf(" %11.2fx", plain / ours);
      std::printf("\n");
    }
  }
  std::printf("goals: ours/spd >= 1.00 in every mode; write/ours <= 1.20 when flushed\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (!lines_are_identical()) {
    std::cerr << "the two loggers do not write the same lines\n";
    return 1;
  }
  for (const auto& [how_name, how] : {std::pair<std::string, mode>{"flush", mode::flush_each_line},
                                      std::pair<std::string, mode>{"buffered", mode::buffered}}) {
    const mode m = how;
    benchmark::RegisterBenchmark(("lines/ours/" + how_name).c_str(), [m](benchmark::State& s) { ours_lines(s, m); })
        ->Threads(1)->Threads(4)->UseRealTime();
    benchmark::RegisterBenchmark(("lines/spdlog/" + how_name).c_str(),
                                 [m](benchmark::State& s) { spdlog_lines(s, m); })
        ->Threads(1)->Threads(4)->UseRealTime();
  }
  benchmark::RegisterBenchmark("lines/write", write_lines)->Threads(1)->Threads(4)->UseRealTime();

  // Repeated in random order unless the command line says otherwise.
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=5";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  bool told = false;
  for (int i = 1; i < argc; ++i) told = told || std::strstr(argv[i], "--benchmark_repetitions") != nullptr;
  if (!told) {
    args.push_back(repetitions.data());
    args.push_back(interleave.data());
    args.push_back(aggregates.data());
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_ratios(reporter.rates);
  benchmark::Shutdown();
  return 0;
}
