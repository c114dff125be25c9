// The blocking queue between the threads that hand work over and the worker
// threads that take it. T is always a boost::shared_ptr of something; the
// queue owns the pointers it holds and releases them when it goes.
//
// Two implementations: normal_safe_queue (first in, first out) and
// priority_safe_queue (greatest priority first, ties in push order).
// Thread-safe: any number of threads may push, pop and wait at once. Every
// signal wakes all waiters, so after one push several waiters may return
// true from wait and race for the one item; the losers get false from pop.
#pragma once

#include <atomic>

#include "core/task/task_api.h"

namespace orvia {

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
  // Wakes every thread waiting in wait() or wait_while_running().
  virtual void notify() = 0;
  // Takes the next item into `out`; false, `out` untouched, when empty.
  virtual bool pop(T& out) = 0;
  // Appends `item` and wakes every waiter.
  virtual void push(const T& item) = 0;
  // Whether the queue holds no item at this moment.
  virtual bool empty() = 0;
  virtual ~safe_queue() {}

  // Waits while the queue is empty and `running` is true; true when an item
  // is there. `running` is tested under the queue's lock before each wait,
  // so a thread that clears it and then calls notify() always ends the wait,
  // even when it does so between the caller's own test and this call.
  virtual bool wait_while_running(const std::atomic<bool>& running) = 0;
};

}  // namespace orvia
