// Small pieces the log tests share: a fixed clock, a destination that keeps
// its lines, and a holder over a logger of the test's own (so a test needs
// none of the process-wide logs).
#pragma once

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/context/xlogger.h"

namespace log_test {

// 2010-03-26 14:05:09 China time (the test main sets TZ to CST-8), plus
// `nanos` nanoseconds.
inline std::chrono::system_clock::time_point fixed_time(long long nanos = 0) {
  std::tm utc{};
  utc.tm_year = 2010 - 1900;
  utc.tm_mon = 2;
  utc.tm_mday = 26;
  utc.tm_hour = 6;  // 14:05:09 at UTC+8
  utc.tm_min = 5;
  utc.tm_sec = 9;
  return std::chrono::system_clock::from_time_t(::timegm(&utc)) + std::chrono::nanoseconds(nanos);
}

// Keeps every line it is given, for the test to read.
class kept_lines : public logkit::destination {
 public:
  explicit kept_lines(std::shared_ptr<std::vector<std::string>> lines) : lines_(std::move(lines)) {}
  void write(std::string_view line) override { lines_->emplace_back(line); }

 private:
  std::shared_ptr<std::vector<std::string>> lines_;
};

// A log of the test's own with the designed prefixes of the main log.
struct own_log {
  logkit::logger logger;
  std::atomic<int> level{orvia::log_debug};
  xlogger_holder holder{&logger, &level};
  std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();

  explicit own_log(const std::wstring& time_format = L"  $yyyy-$MM-$dd $hh:$mm:$ss  ") {
    auto& w = logger.get_writer();
    w.add_formatter(std::make_unique<logkit::number_formatter>());
    w.add_formatter(std::make_unique<logkit::time_formatter>(time_format));
    w.add_formatter(std::make_unique<logkit::newline_formatter>());
    w.add_destination(std::make_unique<kept_lines>(lines));
  }
};

// The process's main log (kind 1) at debug level, its lines kept from the
// first call in the process on; clear it in a test's set-up.
inline std::vector<std::string>& kept_main_log_lines() {
  static const auto lines = [] {
    auto kept = std::make_shared<std::vector<std::string>>();
    xlogger_holder* holder = log_ins(log_def::main_log);
    holder->logger->get_writer().add_destination(std::make_unique<kept_lines>(kept));
    holder->logger->flush_cached();
    *holder->level = orvia::log_debug;
    return kept;
  }();
  return *lines;
}

}  // namespace log_test
