// The blocking queue between the threads that hand work over and the worker
// threads that take it. T is always a boost::shared_ptr of something; the
// queue owns the pointers it holds and releases them when it goes.
//
// Two implementations: normal_safe_queue (first in, first out) and
// priority_safe_queue (greatest priority first, ties in push order).
// Thread-safe: any number of threads may push, pop and wait at once. A push
// wakes one waiter; notify wakes them all. A waiter woken by a push may
// still find the item taken by a thread that did not wait: wait and empty
// give a momentary answer, and pop may fail after them.
#pragma once

#include <atomic>

#include "core/task/task_api.h"

namespace orvia {

// Told which item wait_pop takes, while the queue's lock is still held.
template <class T>
class ORVIA_TASK_API take_observer {
 public:
  virtual void taken(const T& item) = 0;

 protected:
  ~take_observer() {}
};

template <class T>
class ORVIA_TASK_API safe_queue : public smart_def<safe_queue<T>> {
 public:
  // True at once when an item is there. Otherwise waits once on the item
  // signal (push, notify, or a spurious wake-up) and answers whether an
  // item is there now: false means "woken while empty".
  virtual bool wait() = 0;
  // Returns when the queue is empty (at once when it is).
  virtual void wait_empty() = 0;
  // A copy of the item pop would take next, left in the queue. The queue
  // must not be empty (test empty() first); on an empty queue the result is
  // an empty T.
  virtual T front() = 0;
  // Wakes every thread waiting in wait(), wait_while_running() or wait_pop().
  virtual void notify() = 0;
  // Takes the next item into `out`; false, `out` untouched, when empty.
  virtual bool pop(T& out) = 0;
  // Appends `item` and wakes one waiter.
  virtual void push(const T& item) = 0;
  // Whether the queue holds no item at this moment.
  virtual bool empty() = 0;
  virtual ~safe_queue() {}

  // Waits while the queue is empty and `running` is true; true when an item
  // is there. `running` is tested under the queue's lock before each wait,
  // so a thread that clears it and then calls notify() always ends the wait,
  // even when it does so between the caller's own test and this call.
  virtual bool wait_while_running(const std::atomic<bool>& running) = 0;

  // Waits as wait_while_running does; then, while `running` is still true,
  // takes the next item into `out` in the same hold of the queue's lock and
  // tells `observer` (when not null) before that lock is released. False,
  // `out` untouched, when `running` was found false.
  virtual bool wait_pop(T& out, const std::atomic<bool>& running, take_observer<T>* observer) = 0;
};

}  // namespace orvia
