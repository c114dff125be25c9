#include "core/task/task_dispatcher.h"

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include "core/task/ring_task.h"
#include "core/task/wait_task.h"

namespace orvia {

task_dispatcher::task_dispatcher() = default;

task_dispatcher::~task_dispatcher() {
  stop_all();
  join_all();
}

void task_dispatcher::accept_auto_task(int period_s, const task::sptr& t, int first_delay_s) {
  accept_into(periodic_units_, period_s, t, first_delay_s);
}

void task_dispatcher::accept_restartable_auto_task(int period_s, const task::sptr& t, int first_delay_s) {
  accept_into(restartable_units_, period_s, t, first_delay_s);
}

void task_dispatcher::accept_into(unit_map& units, int period_s, const task::sptr& t, int first_delay_s) {
  using namespace boost::placeholders;
  xlogger_holder* log = log_ins(log_def::auto_log);
  boost::lock_guard<boost::mutex> lock(maps_mutex_);
  auto known = units.find(period_s);
  if (known != units.end()) {
    task_exec_unit* unit = known->second.get();
    unit->push(boost::make_shared<ring_task>(boost::bind(&task_exec_unit::push, unit, _1), t, -1));
    return;
  }
  auto first_wait = boost::make_shared<wait_task>(first_delay_s);
  auto period_wait = boost::make_shared<wait_task>(period_s);
  auto unit = boost::make_shared<task_exec_unit>();
  units[period_s] = unit;
  // A plain pointer: the map owns the unit for the dispatcher's life, and
  // the unit's threads end before the map goes.
  const ring_task::push_fn push = boost::bind(&task_exec_unit::push, unit.get(), _1);
  unit->push(first_wait);
  unit->push(boost::make_shared<ring_task>(push, t, -1));
  unit->push(boost::make_shared<ring_task>(push, period_wait, -1));
  unit->start(&worker_data_, log, 1);
}

void task_dispatcher::start_realtime() {
  realtime_unit_.start(&worker_data_, log_ins(log_def::rt_log), kRealtimeThreads);
}

void task_dispatcher::push_realtime(const task::sptr& t) { realtime_unit_.push(t); }

std::vector<task_exec_unit::sptr> task_dispatcher::all_periodic_units() {
  boost::lock_guard<boost::mutex> lock(maps_mutex_);
  std::vector<task_exec_unit::sptr> all;
  for (auto& entry : periodic_units_) all.push_back(entry.second);
  for (auto& entry : restartable_units_) all.push_back(entry.second);
  return all;
}

void task_dispatcher::stop_all() {
  // Units are stopped outside the lock: a task that ends because of the stop
  // may still accept work.
  for (auto& unit : all_periodic_units()) unit->stop();
  realtime_unit_.stop();
}

void task_dispatcher::join_all() {
  // A task may make a new unit while the others are joined: go round until
  // no unit has appeared.
  auto join_periodic_units = [this] {
    size_t joined = 0;
    for (;;) {
      const auto units = all_periodic_units();
      for (auto& unit : units) {
        unit->stop();
        unit->join();
      }
      if (units.size() == joined) break;
      joined = units.size();
    }
  };
  join_periodic_units();
  realtime_unit_.stop();
  realtime_unit_.join();
  // A real-time task that ran on until now may have made one too.
  join_periodic_units();
}

void task_dispatcher::restart_restartable_units() {
  std::vector<task_exec_unit::sptr> units;
  {
    boost::lock_guard<boost::mutex> lock(maps_mutex_);
    for (auto& entry : restartable_units_) units.push_back(entry.second);
  }
  for (auto& unit : units) unit->restart();
}

size_t task_dispatcher::periodic_unit_count() {
  boost::lock_guard<boost::mutex> lock(maps_mutex_);
  return periodic_units_.size();
}

}  // namespace orvia
