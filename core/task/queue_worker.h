// The body of one worker thread of an execution unit: takes tasks from the
// unit's queue one at a time, runs them with the unit's log, writes their
// reports and failures to that log, and goes on until it is stopped.
//
// Thread-safety: the call operator runs on the worker's own thread; stop,
// current and wait_idle may be called from any other thread.
#pragma once

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include "core/task/safe_queue.h"
#include "core/task/task.h"

namespace orvia {

class ORVIA_TASK_API queue_worker : private take_observer<task::sptr> {
 public:
  typedef boost::shared_ptr<queue_worker> sptr;
  typedef safe_queue<task::sptr> task_queue;

  // `queue` is shared with the unit; `data` is carried, never read; `log`
  // may be null and must outlive the worker.
  queue_worker(boost::shared_ptr<task_queue> queue, void* data, xlogger_holder* log);
  queue_worker(const queue_worker&) = delete;
  queue_worker& operator=(const queue_worker&) = delete;

  // The thread body. Binds `log` to the thread as "xlog" in the thread
  // context, runs tasks until stopped, then clears the thread context.
  void operator()();

  // Ends the worker: it takes no further task, a wait for an item ends, and
  // the current task gets stop_execute(true). A task taken at the moment of
  // the stop is not run. Does not wait for the thread.
  void stop();

  // The last task taken (kept alive until the next is taken, and by the
  // worker until that one has run); null before.
  task::sptr current();

  // Returns once the worker is not handling a task.
  void wait_idle();

  void* data() const { return data_; }

 private:
  // Called by the queue, under its lock, with the task this worker takes:
  // the worker is busy and the task current before anyone sees the queue
  // without it.
  void taken(const task::sptr& item) override;
  void run_guarded(const task::sptr& next);
  void set_idle();

  boost::shared_ptr<task_queue> queue_;
  void* data_;
  std::atomic<bool> running_{true};
  xlogger_holder* log_;
  boost::mutex mutex_;                   // guards busy_, current_ and idle_waiters_
  boost::condition_variable idle_cond_;  // signalled when busy_ clears
  bool busy_ = false;
  int idle_waiters_ = 0;  // threads in wait_idle
  task::sptr current_;
  // The task current before the last take, let go outside every lock (its
  // destructor may do anything) once the task taken after it has run, while
  // the worker is still busy. Used by the worker's thread only.
  task::sptr previous_;
};

}  // namespace orvia
