// What both execution units share: a safe queue of shared task pointers and
// a fixed number of worker threads, each running one queue_worker over that
// queue with the unit's log.
//
// Life: built idle (queue made, no thread); `start` once; `stop` (every
// worker asked to end); `join` (every thread finished). A stopped unit does
// not start again except through `restart`. Tasks still queued when the unit
// stops are not run and go with the unit. The destructor stops the unit and
// waits for every thread it ever started, those that a join from their own
// thread had to pass over included, so no task outlives the unit it pushes
// into.
// Thread-safe: push, start, stop, join and restart may come from any thread;
// a join from one of the unit's own threads passes that thread over. The
// unit must not be destroyed by one of its own threads (that thread is left
// to end on its own).
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>
#include <vector>

#include "core/task/queue_worker.h"

namespace orvia {

class ORVIA_TASK_API exec_unit_base {
 public:
  typedef queue_worker::task_queue task_queue;

  exec_unit_base(const exec_unit_base&) = delete;
  exec_unit_base& operator=(const exec_unit_base&) = delete;
  virtual ~exec_unit_base();

  // Records `data`, `log` and the count; then, unless the unit has threads
  // already or was stopped, starts `thread_count` workers. `log` may be null
  // and must outlive the unit.
  void start(void* data, xlogger_holder* log, int thread_count);
  // Asks every worker, in creation order, to end. Does not wait.
  void stop();
  // Waits for every thread, in creation order.
  void join();
  // Once started: stop, join, drop threads, workers and queued tasks (the
  // queue is emptied, so that it can stay the same object for the unit's
  // life), and start the recorded number of workers again with the recorded
  // data and log.
  void restart();
  // Returns when the queue is empty and no worker handles a task. Never
  // returns while tasks keep queuing successors (ring tasks).
  void wait_idle();

  // The number of worker threads made so far.
  size_t thread_count();

 protected:
  // `queue` serves the unit for its whole life.
  explicit exec_unit_base(boost::shared_ptr<task_queue> queue);

  // Stops the unit and waits for all its threads but the calling one. Each
  // unit's destructor calls it first, while the whole unit still exists for
  // the tasks that push into it.
  void shut_down();

  // Takes no lock of the unit's: the queue never changes.
  void push_to_queue(const task::sptr& item) { queue_->push(item); }
  std::vector<queue_worker::sptr> workers();

 private:
  void start_workers();  // with mutex_ held

  const boost::shared_ptr<task_queue> queue_;
  boost::mutex mutex_;  // guards every field below
  std::vector<boost::shared_ptr<boost::thread>> threads_;
  // Threads a restart from one of them could not join, joined at the end.
  std::vector<boost::shared_ptr<boost::thread>> retired_threads_;
  std::vector<queue_worker::sptr> workers_;
  void* data_ = nullptr;
  xlogger_holder* log_ = nullptr;
  int thread_count_ = 0;
  bool started_ = false;
  bool stopped_ = false;
};

}  // namespace orvia
