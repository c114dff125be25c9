#include "core/task/exec_unit_base.h"

#include <boost/make_shared.hpp>

namespace orvia {
namespace {

bool is_calling_thread(const boost::thread& thread) { return thread.get_id() == boost::this_thread::get_id(); }

// Joins a thread unless it is the calling one: a unit's own thread cannot
// wait for itself, and stays joinable for a later join from another thread.
void join_unless_self(boost::thread& thread) {
  if (thread.joinable() && !is_calling_thread(thread)) thread.join();
}

}  // namespace

exec_unit_base::exec_unit_base(boost::shared_ptr<task_queue> queue) : queue_(std::move(queue)) {}

exec_unit_base::~exec_unit_base() { shut_down(); }

void exec_unit_base::shut_down() {
  stop();
  // A thread that once joined its own unit (a task that stopped and joined
  // its dispatcher) may still be running that task, whose ring then pushes
  // into this unit: the unit waits for it before it goes.
  std::vector<boost::shared_ptr<boost::thread>> all;
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    all = threads_;
    all.insert(all.end(), retired_threads_.begin(), retired_threads_.end());
  }
  for (auto& thread : all) {
    join_unless_self(*thread);
    // Only a unit destroyed by one of its own tasks gets here; that thread
    // ends on its own.
    if (thread->joinable()) thread->detach();
  }
}

void exec_unit_base::start(void* data, xlogger_holder* log, int thread_count) {
  boost::lock_guard<boost::mutex> lock(mutex_);
  data_ = data;
  log_ = log;
  thread_count_ = thread_count;
  started_ = true;
  if (!threads_.empty() || stopped_) return;
  start_workers();
}

void exec_unit_base::start_workers() {
  for (int i = 0; i < thread_count_; ++i) {
    auto worker = boost::make_shared<queue_worker>(queue_, data_, log_);
    workers_.push_back(worker);
    // The thread runs the worker object itself; the unit keeps it alive.
    threads_.push_back(boost::make_shared<boost::thread>([worker] { (*worker)(); }));
  }
}

void exec_unit_base::stop() {
  std::vector<queue_worker::sptr> all;
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    stopped_ = true;
    all = workers_;
  }
  for (auto& worker : all) worker->stop();
}

void exec_unit_base::join() {
  std::vector<boost::shared_ptr<boost::thread>> all;
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    all = threads_;
  }
  for (auto& thread : all) join_unless_self(*thread);
}

void exec_unit_base::restart() {
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    if (!started_) return;
  }
  stop();
  join();
  // The tasks still queued are dropped, and let go once the lock is released.
  std::vector<task::sptr> dropped;
  for (task::sptr item; queue_->pop(item);) dropped.push_back(std::move(item));
  boost::lock_guard<boost::mutex> lock(mutex_);
  // A restart from one of the unit's own threads leaves that thread running
  // its task: it is kept, and joined when the unit goes.
  for (auto& thread : threads_) {
    if (thread->joinable()) retired_threads_.push_back(thread);
  }
  threads_.clear();
  workers_.clear();
  stopped_ = false;
  start_workers();
}

void exec_unit_base::wait_idle() {
  queue_->wait_empty();
  for (auto& worker : workers()) worker->wait_idle();
}

size_t exec_unit_base::thread_count() {
  boost::lock_guard<boost::mutex> lock(mutex_);
  return threads_.size();
}

std::vector<queue_worker::sptr> exec_unit_base::workers() {
  boost::lock_guard<boost::mutex> lock(mutex_);
  return workers_;
}

}  // namespace orvia
