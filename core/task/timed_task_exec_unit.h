// An execution unit that runs tasks at absolute times, over a priority queue
// of timed wait tasks (the earliest time is taken first). See
// exec_unit_base.h for the life of a unit and its thread-safety.
#pragma once

#include <cstdint>

#include "core/task/exec_unit_base.h"

namespace orvia {

class ORVIA_TASK_API timed_task_exec_unit : public exec_unit_base {
 public:
  typedef boost::shared_ptr<timed_task_exec_unit> sptr;

  timed_task_exec_unit();
  // Stops the unit and waits for its threads (see exec_unit_base.h).
  ~timed_task_exec_unit() override;

  // Queues `t` to run at `at_s` (seconds since 1970-01-01 UTC), or at once
  // when that time has passed, and wakes every worker's current task so that
  // a worker waiting for a later time takes the earliest one next.
  void push(std::int64_t at_s, const task::sptr& t);
};

}  // namespace orvia
