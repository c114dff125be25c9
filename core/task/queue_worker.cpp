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
    // The stop flag is tested under the queue's lock before blocking, so a
    // stop that comes after the test above still ends the wait.
    if (!queue_->wait_while_running(running_)) continue;
    if (queue_->empty()) continue;
    XLOG_AT_NAMED(log_, log_debug, kWorkerFunction) << "execute  new  task";
    // Busy, pop and current in one step under the worker's mutex: whoever
    // sees the queue emptied by this pop also sees this worker busy
    // (wait_idle), and whoever reads current after pushing sees either the
    // task taken before the push or a worker that has not popped yet (the
    // timed unit's wake-up).
    task::sptr next;
    {
      boost::lock_guard<boost::mutex> lock(mutex_);
      busy_ = true;
      if (queue_->pop(next)) current_ = next;
    }
    if (!next) {
      set_idle();
      continue;
    }
    // stop() clears running_ before it reads current_ under the same mutex:
    // either it saw this task and stopped it, or the test below sees the stop.
    if (!running_.load()) {
      set_idle();
      break;
    }
    run_guarded(next);
    XLOG_AT_NAMED(log_, log_debug, kWorkerFunction) << "task over";
    set_idle();
  }
  thread_context::clear();
}

void queue_worker::run_guarded(const task::sptr& next) {
  try {
    if (next->run_state() != task::state_skip) {
      next->set_run_state(task::state_running);
      next->execute(log_);
      next->set_run_state(task::state_done);
    }
    auto* reporter = dynamic_cast<report_able*>(next.get());
    if (reporter && reporter->need_report()) {
      XLOG_AT_NAMED(log_, log_debug, kWorkerFunction) << reporter->report();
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
  idle_cond_.notify_all();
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
  while (busy_) idle_cond_.wait(lock);
}

}  // namespace orvia
