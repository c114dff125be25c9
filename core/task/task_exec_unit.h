// An execution unit over a first-in, first-out queue: a unit with one thread
// runs its tasks strictly one after another in push order, which is what
// makes the dispatcher's periodic units work. See exec_unit_base.h for the
// life of a unit and its thread-safety.
#pragma once

#include "core/task/exec_unit_base.h"

namespace orvia {

class ORVIA_TASK_API task_exec_unit : public exec_unit_base {
 public:
  typedef boost::shared_ptr<task_exec_unit> sptr;

  task_exec_unit();
  // Stops the unit and waits for its threads (see exec_unit_base.h).
  ~task_exec_unit() override;

  // Appends `t` to the queue; tasks pushed before start wait in the queue.
  void push(const task::sptr& t);
};

}  // namespace orvia
