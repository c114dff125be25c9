/*
 * Repeats a task by running it and then pushing a new ring that shares it and carries the count
 * left.
 */
#include "core/task/ring_task.h"

#include <boost/make_shared.hpp>

namespace orvia {

// The base is built before the members, so it sees inner before the move empties it.
ring_task::ring_task(push_fn push, task::sptr inner, int count)
    : report_agent(inner), push_(std::move(push)), inner_(std::move(inner)), count_(count) {}

bool ring_task::stop_execute(bool stop_for_good) { return inner_->stop_execute(stop_for_good); }

bool ring_task::execute(xlogger_holder* log) {
  if (count_ == 0) return true;
  // A throw leaves here: no successor, the periodic work ends.
  const bool result = inner_->execute(log);
  if (count_ > 0) --count_;
  XLOG_DBG(log) << "create new ring task ";
  push_(boost::make_shared<ring_task>(push_, inner_, count_));
  return result;
}

}  // namespace orvia
