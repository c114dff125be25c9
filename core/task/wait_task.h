// A task that sleeps a number of seconds, or until it is woken.
//
// A wake that comes while no run is waiting (the worker has taken the task
// but its wait has not begun yet) is kept, and the next run ends at once: a
// stop is never lost between the worker's check and the wait. The task may
// be run again; every wake ends one wait only.
// Thread-safe: stop_execute and wake may come from any thread.
#pragma once

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include "core/task/report_able.h"
#include "core/task/task.h"

namespace orvia {

class ORVIA_TASK_API wait_task : public no_report_task, public task {
 public:
  typedef boost::shared_ptr<wait_task> sptr;

  explicit wait_task(int seconds);

  // Wakes the wait (the argument is not used); always true.
  bool stop_execute(bool stop_for_good) override;
  // Logs "wait <s> sec start ......", sleeps until the seconds have passed
  // or the task is woken, logs "wait <s> sec end"; returns true.
  bool execute(xlogger_holder* log) override;
  // The same as stop_execute; true.
  virtual bool wake();

 private:
  const int seconds_;
  boost::condition_variable woken_cond_;
  boost::mutex mutex_;         // guards wake_pending_
  bool wake_pending_ = false;  // a wake not yet consumed by a run
};

}  // namespace orvia
