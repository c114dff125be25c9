// Lines per second into a file log that flushes every line: our log kit (the
// main log's prefixes, a statement with a text and a number) beside spdlog's
// synchronous file sink writing the same lines with a like pattern.
#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/context/xlogger.h"

namespace {

std::string bench_file(const char* name) {
  return "/tmp/velmora-bench-" + std::to_string(::getpid()) + "-" + name;
}

void ours_file_log(benchmark::State& state) {
  const std::string path = bench_file("ours.log");
  logkit::logger logger;
  std::atomic<int> level{orvia::log_debug};
  xlogger_holder holder{&logger, &level};
  auto& w = logger.get_writer();
  w.add_formatter(std::make_unique<logkit::number_formatter>());
  w.add_formatter(std::make_unique<logkit::time_formatter>(L"  $yyyy-$MM-$dd $hh:$mm:$ss  "));
  w.add_formatter(std::make_unique<logkit::newline_formatter>());
  w.add_destination(
      std::make_unique<logkit::file_destination>(std::wstring(path.begin(), path.end()), logkit::file_settings{}));
  logger.flush_cached();
  long i = 0;
  for (auto _ : state) {
    XLOG_INFO(&holder) << L"cube downloaded, bytes: " << ++i;
  }
  state.SetItemsProcessed(state.iterations());
  ::unlink(path.c_str());
}

void spdlog_file_log(benchmark::State& state) {
  const std::string path = bench_file("spdlog.log");
  auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true);
  spdlog::logger logger("bench", sink);
  logger.set_pattern("  %Y-%m-%d %H:%M:%S  [%l : %!] : %v");
  logger.flush_on(spdlog::level::trace);
  long i = 0;
  for (auto _ : state) {
    logger.info("cube downloaded, bytes: {}", ++i);
  }
  state.SetItemsProcessed(state.iterations());
  ::unlink(path.c_str());
}

}  // namespace

BENCHMARK(ours_file_log);
BENCHMARK(spdlog_file_log);
BENCHMARK_MAIN();
