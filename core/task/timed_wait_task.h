// A task run at an absolute time: it waits until its target time, then runs
// its inner task on the same thread. Woken early ("look again"), it hands a
// fresh timed wait task for the same inner task and target back to its unit
// through `repush` and ends, so that the unit can take an earlier item first.
//
// Stopped for good (stop_execute(true)) it stays stopped: a run that has not
// begun returns at once and the inner task never runs. A stop or a wake that
// comes before the wait has begun is not lost. The repush is made without
// holding the task's own lock, since the unit's push wakes every worker's
// current task, this one included.
// Thread-safe: stop_execute may come from any thread.
#pragma once

#include <boost/function.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <cstdint>

#include "core/task/task.h"

namespace orvia {

class ORVIA_TASK_API timed_wait_task : public priority_task {
 public:
  typedef boost::shared_ptr<timed_wait_task> sptr;
  // Queues a fresh timed wait task for (target time, inner task).
  typedef boost::function<void(std::int64_t, const task::sptr&)> repush_fn;

  // `target_s`: seconds since 1970-01-01 UTC.
  timed_wait_task(repush_fn repush, std::int64_t target_s, task::sptr inner);

  // true: stop for good; false: wake the wait so that the task looks again.
  bool stop_execute(bool stop_for_good) override;
  // Always true; the inner task's result is not used.
  bool execute(xlogger_holder* log) override;
  // The target time negated, cut to the range of an int (targets from 2038
  // on all give the same value).
  int priority() override;
  // The whole target time negated: the earliest target is taken first,
  // whatever the year.
  std::int64_t order_key() override;

  std::int64_t target_s() const { return target_s_; }

 private:
  repush_fn repush_;
  const std::int64_t target_s_;
  task::sptr inner_;
  boost::condition_variable cond_;
  boost::mutex mutex_;         // guards stopped_ and wake_pending_
  bool stopped_ = false;       // stopped for good; never cleared
  bool wake_pending_ = false;  // a "look again" not yet consumed by a run
};

}  // namespace orvia
