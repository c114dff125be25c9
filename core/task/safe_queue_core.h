// The part the two safe queues share: a mutex, the item and emptied
// conditions and a container of T. What the next item is stays with each
// queue: next_item() and remove_next() are called with the mutex held, on a
// queue that is not empty.
//
// Wake-ups are counted: a push wakes one waiter, and only when a waiter is
// there that no earlier push has woken already; a pop signals the emptied
// condition only when it empties the queue and someone waits for that.
// Threads are woken after the mutex is released, so a woken thread does not
// run straight into the lock.
//
// The item condition is waited on and signalled through its native handle,
// with the queue's own mutex: Boost's wait adds an inner mutex that a woken
// thread must take once more from its waker, and that costs a hand-over
// about one further sleep and wake-up. Every wait and signal of item_cond_
// is made here, so the two kinds never meet; nothing interrupts these waits
// (a stop goes through notify).
#pragma once

#include <pthread.h>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

#include "core/task/safe_queue.h"

namespace orvia {

template <class T, class Container>
class ORVIA_TASK_API safe_queue_core : public safe_queue<T> {
 public:
  safe_queue_core() = default;
  safe_queue_core(const safe_queue_core&) = delete;
  safe_queue_core& operator=(const safe_queue_core&) = delete;

  bool wait() override {
    boost::unique_lock<boost::mutex> lock(mutex_);
    if (!items_.empty()) return true;
    wait_for_item(lock);
    return !items_.empty();
  }

  void wait_empty() override {
    boost::unique_lock<boost::mutex> lock(mutex_);
    while (!items_.empty()) {
      ++emptied_waiters_;
      emptied_cond_.wait(lock);
      --emptied_waiters_;
    }
  }

  T front() override {
    boost::lock_guard<boost::mutex> lock(mutex_);
    if (items_.empty()) return T();
    return next_item();
  }

  void notify() override {
    boost::lock_guard<boost::mutex> lock(mutex_);
    wakes_pending_ = item_waiters_;
    pthread_cond_broadcast(item_cond_.native_handle());
  }

  bool pop(T& out) override {
    boost::lock_guard<boost::mutex> lock(mutex_);
    if (items_.empty()) return false;
    take_next(out);
    return true;
  }

  void push(const T& item) override {
    bool wake = false;
    {
      boost::lock_guard<boost::mutex> lock(mutex_);
      items_.push_back(item);
      wake = item_waiters_ > wakes_pending_;
      if (wake) ++wakes_pending_;
    }
    if (wake) pthread_cond_signal(item_cond_.native_handle());
  }

  bool empty() override {
    boost::lock_guard<boost::mutex> lock(mutex_);
    return items_.empty();
  }

  bool wait_while_running(const std::atomic<bool>& running) override {
    boost::unique_lock<boost::mutex> lock(mutex_);
    while (items_.empty() && running.load()) wait_for_item(lock);
    return !items_.empty();
  }

  bool wait_pop(T& out, const std::atomic<bool>& running, take_observer<T>* observer) override {
    boost::unique_lock<boost::mutex> lock(mutex_);
    while (items_.empty() && running.load()) wait_for_item(lock);
    if (!running.load()) return false;
    take_next(out);
    if (observer) observer->taken(out);
    return true;
  }

 protected:
  // The item pop takes next; the mutex is held and the queue is not empty.
  virtual T& next_item() = 0;
  // Removes that item; the mutex is held and the queue is not empty.
  virtual void remove_next() = 0;

  boost::mutex mutex_;  // guards every field of the queue
  // Waited on and signalled by this class alone, through its native handle.
  boost::condition_variable item_cond_;     // signalled by push and notify
  boost::condition_variable emptied_cond_;  // signalled by pop
  Container items_;

 private:
  // One wait on the item condition; the mutex is held.
  void wait_for_item(boost::unique_lock<boost::mutex>& lock) {
    ++item_waiters_;
    pthread_cond_wait(item_cond_.native_handle(), lock.mutex()->native_handle());
    --item_waiters_;
    if (wakes_pending_ > 0) --wakes_pending_;
  }

  // Moves the next item into `out`; the mutex is held, the queue not empty.
  void take_next(T& out) {
    out = std::move(next_item());
    remove_next();
    if (items_.empty() && emptied_waiters_ > 0) emptied_cond_.notify_all();
  }

  int item_waiters_ = 0;     // threads in a wait on item_cond_
  int wakes_pending_ = 0;    // of those, how many a push or notify has woken
  int emptied_waiters_ = 0;  // threads in a wait on emptied_cond_
};

}  // namespace orvia
