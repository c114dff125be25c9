#include "core/task/timed_wait_task.h"

#include <boost/chrono.hpp>

namespace orvia {
namespace {

std::int64_t now_s() { return boost::chrono::system_clock::to_time_t(boost::chrono::system_clock::now()); }

}  // namespace

timed_wait_task::timed_wait_task(repush_fn repush, std::int64_t target_s, task::sptr inner)
    : repush_(std::move(repush)), target_s_(target_s), inner_(std::move(inner)) {}

bool timed_wait_task::stop_execute(bool stop_for_good) {
  boost::lock_guard<boost::mutex> lock(mutex_);
  if (stop_for_good) {
    stopped_ = true;
  } else {
    wake_pending_ = true;
  }
  cond_.notify_all();
  return true;
}

bool timed_wait_task::execute(xlogger_holder* log) {
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    if (stopped_) return true;
  }
  XLOG_DBG(log) << "wait " << target_s_ << " sec start ......";
  bool target_reached = false;
  {
    // The target is wall-clock time, so the wait is on the system clock.
    const auto target = boost::chrono::system_clock::from_time_t(static_cast<std::time_t>(target_s_));
    boost::unique_lock<boost::mutex> lock(mutex_);
    cond_.wait_until(lock, target, [this] { return stopped_ || wake_pending_; });
    wake_pending_ = false;
    if (stopped_) return true;
    target_reached = now_s() >= target_s_;
  }
  // Both calls below may come back into stop_execute (the repush wakes every
  // worker's current task): the lock is released first.
  if (target_reached) {
    inner_->execute(log);
  } else {
    XLOG_DBG(log) << "create re exec task ";
    repush_(target_s_, inner_);
  }
  return true;
}

int timed_wait_task::priority() { return static_cast<int>(-target_s_); }

}  // namespace orvia
