/*
 * Sleeps by a timed wait on a condition variable: execute waits for a flag or a deadline, and
 * wake, which stop_execute also goes through, sets that flag under the same mutex.
 */
#include "core/task/wait_task.h"

#include <boost/chrono.hpp>

namespace orvia {

wait_task::wait_task(int seconds) : seconds_(seconds) {}

bool wait_task::stop_execute(bool) { return wake(); }

bool wait_task::wake() {
  boost::lock_guard<boost::mutex> lock(mutex_);
  wake_pending_ = true;
  woken_cond_.notify_all();
  return true;
}

bool wait_task::execute(xlogger_holder* log) {
  XLOG_DBG(log) << "wait " << seconds_ << " sec start ......";
  {
    // A steady clock: moving the wall clock neither ends nor stretches a wait.
    const auto deadline = boost::chrono::steady_clock::now() + boost::chrono::seconds(seconds_);
    boost::unique_lock<boost::mutex> lock(mutex_);
    // The predicate is tested before sleeping and after each spurious wakeup, so a flag set
    // earlier ends the wait at once.
    woken_cond_.wait_until(lock, deadline, [this] { return wake_pending_; });
    wake_pending_ = false;
  }
  XLOG_DBG(log) << "wait " << seconds_ << " sec end";
  return true;
}

}  // namespace orvia
