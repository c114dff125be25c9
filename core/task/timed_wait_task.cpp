#include "core/task/timed_wait_task.h"

#include <algorithm>
#include <boost/chrono.hpp>
#include <climits>

namespace orvia {
namespace {

std::int64_t now_s() { return boost::chrono::system_clock::to_time_t(boost::chrono::system_clock::now()); }

// The clock counts in nanoseconds: a target beyond its range (past the year
// 2262) would overflow into the past and make the task look again at once,
// for ever. Such a wait is cut to the end of the range and then looks again.
boost::chrono::system_clock::time_point wait_deadline(std::int64_t target_s) {
  using boost::chrono::seconds;
  using boost::chrono::system_clock;
  const std::int64_t last_s =
      boost::chrono::duration_cast<seconds>(system_clock::duration::max()).count() - 1;
  return system_clock::time_point(seconds(std::max(-last_s, std::min(target_s, last_s))));
}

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
    boost::unique_lock<boost::mutex> lock(mutex_);
    cond_.wait_until(lock, wait_deadline(target_s_), [this] { return stopped_ || wake_pending_; });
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

int timed_wait_task::priority() {
  const std::int64_t limit = INT_MAX;
  return static_cast<int>(-std::max(-limit, std::min(target_s_, limit)));
}

std::int64_t timed_wait_task::order_key() {
  // The one target whose negation does not fit goes with the earliest.
  return target_s_ == INT64_MIN ? INT64_MAX : -target_s_;
}

}  // namespace orvia
