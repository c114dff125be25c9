// A task that runs another task and then queues a fresh copy of itself
// behind it: periodic work made of one queue and one thread.
//
// Every generation shares the inner task, so state kept in the inner task
// (its report stream, a flag) lasts from one run to the next. The count says
// how many more runs there are: N > 0 runs the inner task N times and leaves
// one last ring of count 0, which does nothing; -1 runs without end; 0 never
// runs. When the inner task throws, no successor is queued: that periodic
// work ends and the exception goes on to the worker.
// A ring runs on one worker thread; stop_execute may come from any thread.
#pragma once

#include <boost/function.hpp>

#include "core/task/report_able.h"
#include "core/task/task.h"

namespace orvia {

class ORVIA_TASK_API ring_task : public task, public report_agent {
 public:
  typedef boost::shared_ptr<ring_task> sptr;
  // Queues a task on the unit that runs the ring.
  typedef boost::function<void(const task::sptr&)> push_fn;

  ring_task(push_fn push, task::sptr inner, int count);

  // Passes the stop on to the inner task.
  bool stop_execute(bool stop_for_good) override;
  // Runs the inner task, logs "create new ring task " and pushes the next
  // generation; returns the inner task's result. Count 0: returns true and
  // does nothing at all.
  bool execute(xlogger_holder* log) override;

  int count() const { return count_; }

 private:
  push_fn push_;
  task::sptr inner_;
  int count_;
};

}  // namespace orvia
