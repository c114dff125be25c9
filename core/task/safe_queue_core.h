// The part the two safe queues share: a mutex, the item and emptied
// conditions and a container of T. What the next item is stays with each
// queue: next_item() and remove_next() are called with the mutex held, on a
// queue that is not empty.
#pragma once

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
    item_cond_.wait(lock);
    return !items_.empty();
  }

  void wait_empty() override {
    boost::unique_lock<boost::mutex> lock(mutex_);
    while (!items_.empty()) emptied_cond_.wait(lock);
  }

  T front() override {
    boost::lock_guard<boost::mutex> lock(mutex_);
    if (items_.empty()) return T();
    return next_item();
  }

  void notify() override {
    boost::lock_guard<boost::mutex> lock(mutex_);
    item_cond_.notify_all();
  }

  bool pop(T& out) override {
    boost::lock_guard<boost::mutex> lock(mutex_);
    if (items_.empty()) return false;
    out = std::move(next_item());
    remove_next();
    emptied_cond_.notify_all();
    return true;
  }

  void push(const T& item) override {
    boost::lock_guard<boost::mutex> lock(mutex_);
    items_.push_back(item);
    item_cond_.notify_all();
  }

  bool empty() override {
    boost::lock_guard<boost::mutex> lock(mutex_);
    return items_.empty();
  }

  bool wait_while_running(const std::atomic<bool>& running) override {
    boost::unique_lock<boost::mutex> lock(mutex_);
    while (items_.empty() && running.load()) item_cond_.wait(lock);
    return !items_.empty();
  }

 protected:
  // The item pop takes next; the mutex is held and the queue is not empty.
  virtual T& next_item() = 0;
  // Removes that item; the mutex is held and the queue is not empty.
  virtual void remove_next() = 0;

  boost::mutex mutex_;                      // guards items_
  boost::condition_variable item_cond_;     // signalled by push and notify
  boost::condition_variable emptied_cond_;  // signalled by pop
  Container items_;
};

}  // namespace orvia
