#include "core/task/queue_worker.h"

#include <boost/any.hpp>
#include <boost/exception/diagnostic_information.hpp>
#include <exception>

#include "common/orvia_err.h"
#include "core/task/report_able.h"
#include "platform/context/context.h"

namespace orvia {
namespace {

// The name the worker's lines carry, as the logs have always shown it.
constexpr const char* kWorkerFunction = "orvia::queue_worker::operator ()";

}  // namespace

queue_worker::queue_worker(boost::shared_ptr<task_queue> queue, void* data, xlogger_holder* log)
    : queue_(std::move(queue)), data_(data), log_(log) {}

void queue_worker::operator()() {
  thread_context::set(L"xlog", boost::any(log_));
  while (running_.load()) {
    // One hold of the queue's lock waits for a task and takes it. The stop
    // flag is tested under that lock before blocking, so a stop that comes
    // after the test above still ends the wait. While the lock is held the
    // worker turns busy and makes the task current (taken()): whoever sees
    // the queue emptied by this take also sees this worker busy (wait_idle),
    // and whoever reads current after pushing sees either the task taken
    // before the push or a worker that has not taken one yet (the timed
    // unit's wake-up).
    task::sptr next;
    if (!queue_->wait_pop(next, running_, this)) continue;
    XLOG_AT_NAMED(log_, log_debug, kWorkerFunction) << "execute  new  task";
    // stop() clears running_ before it reads current_ under the worker's
    // mutex: either it saw this task and stopped it, or this test sees the
    // stop.
    if (!running_.load()) {
      previous_.reset();
      set_idle();
      break;
    }
    run_guarded(next);
    XLOG_AT_NAMED(log_, log_debug, kWorkerFunction) << "task over";
    // The task current before this one goes only now: letting it go (its
    // memory long out of cache) would otherwise delay this task's start.
    previous_.reset();
    set_idle();
  }
  thread_context::clear();
}

void queue_worker::taken(const task::sptr& item) {
  boost::lock_guard<boost::mutex> lock(mutex_);
  busy_ = true;
  previous_ = std::move(current_);
  current_ = item;
}

void queue_worker::run_guarded(const task::sptr& next) {
  try {
    if (next->run_state() != task::state_skip) {
      next->set_run_state(task::state_running);
      next->execute(log_);
      next->set_run_state(task::state_done);
    }
    // A report goes to the debug level only: below it, the task is not asked.
    if (log_admits(log_, log_debug)) {
      auto* reporter = dynamic_cast<report_able*>(next.get());
      if (reporter && reporter->need_report()) {
        XLOG_AT_NAMED(log_, log_debug, kWorkerFunction) << reporter->report();
      }
    }
  } catch (const orvia_err& e) {
    XLOG_AT_NAMED(log_, log_error, kWorkerFunction) << boost::diagnostic_information(e);
  } catch (const std::exception& e) {
    XLOG_AT_NAMED(log_, log_error, kWorkerFunction) << e.what();
  } catch (...) {
    XLOG_AT_NAMED(log_, log_error, kWorkerFunction) << "UNKnow Err!";
  }
}

void queue_worker::set_idle() {
  boost::lock_guard<boost::mutex> lock(mutex_);
  busy_ = false;
  if (idle_waiters_ > 0) idle_cond_.notify_all();
}

void queue_worker::stop() {
  running_.store(false);
  queue_->notify();
  const task::sptr running_task = current();
  // Outside the worker's mutex: a task's stop may take locks of its own.
  if (running_task) running_task->stop_execute(true);
}

task::sptr queue_worker::current() {
  boost::lock_guard<boost::mutex> lock(mutex_);
  return current_;
}

void queue_worker::wait_idle() {
  boost::unique_lock<boost::mutex> lock(mutex_);
  ++idle_waiters_;
  while (busy_) idle_cond_.wait(lock);
  --idle_waiters_;
}

}  // namespace orvia
