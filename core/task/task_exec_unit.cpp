/*
 * Gives exec_unit_base a first-in, first-out queue and shuts the unit down while it is still a
 * whole task_exec_unit.
 */
#include "core/task/task_exec_unit.h"

#include <boost/make_shared.hpp>

#include "core/task/normal_safe_queue.h"

namespace orvia {

task_exec_unit::task_exec_unit() : exec_unit_base(boost::make_shared<normal_safe_queue<task::sptr>>()) {}

void task_exec_unit::push(const task::sptr& t) { push_to_queue(t); }

task_exec_unit::~task_exec_unit() { shut_down(); }

}  // namespace orvia
