/*
 * Wraps each task in a timed wait task that, woken early, pushes its inner task back through this
 * unit.
 */
#include "core/task/timed_task_exec_unit.h"

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include "core/task/priority_safe_queue.h"
#include "core/task/timed_wait_task.h"

namespace orvia {

timed_task_exec_unit::timed_task_exec_unit() : exec_unit_base(boost::make_shared<priority_safe_queue<task::sptr>>()) {}

void timed_task_exec_unit::push(std::int64_t at_s, const task::sptr& t) {
  using namespace boost::placeholders;
  push_to_queue(boost::make_shared<timed_wait_task>(boost::bind(&timed_task_exec_unit::push, this, _1, _2), at_s, t));
  // Only after the new task is queued, so that a woken worker finds it.
  for (auto& worker : workers()) {
    if (task::sptr current = worker->current()) current->stop_execute(false);
  }
}

// The wait tasks hold a plain pointer to this unit, so its threads must end first.
timed_task_exec_unit::~timed_task_exec_unit() { shut_down(); }

}  // namespace orvia
