// The unit of work of the task engine.
//
// A task is held by boost::shared_ptr and lives as long as one of its
// holders: its creator, a queue, the current-task slot of a queue worker, or
// a ring or timed wait task that wraps it. A worker thread runs `execute`;
// another thread may call `stop_execute` at any time to make a running or
// waiting task end early.
#pragma once

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "core/task/task_api.h"
#include "platform/context/xlogger.h"

namespace orvia {

class ORVIA_TASK_API task : public interface_base<task>,
                            public smart_def<task>,
                            public vector_def<task>,
                            public sptr_vector<task> {
 public:
  // Run states. The worker sets `running` just before `execute` and `done`
  // after a normal return; a task whose run_state() gives `skip` is taken
  // from its queue but not executed (the engine never sets it itself).
  enum run_state_t { state_new = 0, state_running = 1, state_done = 2, state_skip = 3 };

  // Asks the task to end early. Called from another thread than the one
  // running `execute`. The worker's stop passes true ("stop for good"); the
  // timed unit passes false ("wake up and look again"). Kinds that do not
  // wait may ignore it.
  virtual bool stop_execute(bool stop_for_good) = 0;

  // Runs the task's work on the calling worker thread. `log` is the log of
  // the unit that runs it, possibly null; it outlives the call. Failures
  // leave as exceptions of the orvia_err family or std::exception; the
  // worker catches them. The result is passed on by ring tasks and otherwise
  // unused.
  virtual bool execute(xlogger_holder* log) = 0;

  // The run state (run_state_t); 0 after construction.
  virtual int run_state() { return run_state_.load(std::memory_order_acquire); }

  virtual ~task() {}

  // Set by the worker that runs the task.
  void set_run_state(int state) { run_state_.store(state, std::memory_order_release); }

 private:
  std::atomic<int> run_state_{state_new};
};

// A task with an ordering key for the priority safe queue.
class ORVIA_TASK_API priority_task : public task {
 public:
  typedef boost::shared_ptr<priority_task> sptr;

  // A greater value is taken first.
  virtual int priority() = 0;
  // The key the priority safe queue orders by, a greater key first: the
  // priority, unless a kind's order does not fit in an int (a timed wait
  // task's target time) and it gives the whole key here.
  virtual std::int64_t order_key() { return priority(); }
};

// The ordering key of a task in the priority safe queue: its order_key when
// it is a priority_task, otherwise the lowest key there is (taken last).
std::int64_t queue_priority(const boost::shared_ptr<task>& item);

}  // namespace orvia
