// What the task-engine tests share: tasks that record their runs, a journal
// the test can wait on (without time-outs: ctest's TIMEOUT catches a hang),
// and logs whose lines the test can read while workers still write.
#pragma once

#include <boost/chrono.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/thread.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/task/report_able.h"
#include "core/task/task.h"
#include "platform/context/xlogger.h"

namespace task_test {

// The wall clock in whole seconds, as the timed units read it.
inline std::int64_t now_s() {
  return boost::chrono::system_clock::to_time_t(boost::chrono::system_clock::now());
}

// What the tasks of one test did, in order; any thread may write.
class journal {
 public:
  void note(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
    changed_.notify_all();
  }
  std::vector<std::string> entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }
  size_t count(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_locked(entry);
  }
  // Blocks until `entry` was noted `times` times.
  void wait_for(const std::string& entry, size_t times = 1) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return count_locked(entry) >= times; });
  }

 private:
  size_t count_locked(const std::string& entry) const {
    size_t n = 0;
    for (const auto& e : entries_) n += e == entry;
    return n;
  }
  std::mutex mutex_;  // guards entries_
  std::condition_variable changed_;
  std::vector<std::string> entries_;
};

// Opened once by one thread; another may wait for it, for a bounded time
// (a pause that the opening cuts short, not a time-out that fails a test).
class gate {
 public:
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    opened_ = true;
    changed_.notify_all();
  }
  void wait_at_most(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, limit, [this] { return opened_; });
  }

 private:
  std::mutex mutex_;  // guards opened_
  std::condition_variable changed_;
  bool opened_ = false;
};

// Notes its name (and its thread) each time it runs; `body` runs after.
class noting_task : public orvia::task, public orvia::no_report_task {
 public:
  noting_task(std::shared_ptr<journal> j, std::string name, std::function<void()> body = {})
      : journal_(std::move(j)), name_(std::move(name)), body_(std::move(body)) {}
  bool stop_execute(bool) override { return true; }
  bool execute(xlogger_holder* log) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      threads_.push_back(boost::this_thread::get_id());
      log_seen_ = log;
    }
    XLOG_DBG(log) << "run " << name_;
    journal_->note(name_);
    if (body_) body_();
    return true;
  }
  std::vector<boost::thread::id> threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }
  xlogger_holder* log_seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_seen_;
  }

 private:
  std::shared_ptr<journal> journal_;
  const std::string name_;
  std::function<void()> body_;
  std::mutex mutex_;  // guards threads_ and log_seen_
  std::vector<boost::thread::id> threads_;
  xlogger_holder* log_seen_ = nullptr;
};

inline boost::shared_ptr<noting_task> noting(std::shared_ptr<journal> j, std::string name,
                                             std::function<void()> body = {}) {
  return boost::make_shared<noting_task>(std::move(j), std::move(name), std::move(body));
}

// A task that reports: each run appends "run <n>;" to its report stream.
class reporting_task : public orvia::task, public orvia::report_task {
 public:
  bool stop_execute(bool) override { return true; }
  bool execute(xlogger_holder*) override {
    report_stream_ << L"run " << ++runs_ << L";";
    return true;
  }

 private:
  int runs_ = 0;
};

// Keeps every line it is given, under a lock, for the test to read.
class locked_lines : public logkit::destination {
 public:
  explicit locked_lines(std::shared_ptr<journal> lines) : lines_(std::move(lines)) {}
  void write(std::string_view line) override { lines_->note(std::string(line)); }

 private:
  std::shared_ptr<journal> lines_;
};

// Sends the lines of `holder` to a journal, one entry per statement (no
// prefixes), and ends the holder's start-up caching.
inline std::shared_ptr<journal> capture(xlogger_holder* holder) {
  auto lines = std::make_shared<journal>();
  holder->logger->get_writer().add_destination(std::make_unique<locked_lines>(lines));
  holder->logger->flush_cached();
  return lines;
}

// A log of the test's own, at debug level, captured into `lines`.
struct test_log {
  logkit::logger logger;
  std::atomic<int> level{orvia::log_debug};
  xlogger_holder holder{&logger, &level};
  std::shared_ptr<journal> lines = capture(&holder);
};

// The entries of `lines` that start with `prefix`.
inline std::vector<std::string> starting_with(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& l : lines) {
    if (l.compare(0, prefix.size(), prefix) == 0) found.push_back(l);
  }
  return found;
}

}  // namespace task_test
