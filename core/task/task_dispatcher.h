// Decides on which thread a task runs. Owns one real-time unit with two
// worker threads, for tasks that run once as soon as a worker is free (log
// kind 3), and one periodic unit per distinct period, each with one worker
// thread, for tasks that repeat (log kind 2).
//
// A periodic unit's queue holds one ring task per periodic task and one ring
// around a wait task of the unit's period: its thread runs every task of
// that period in turn and then pauses for the period. The period is the
// pause after each cycle, not a fixed rate. A periodic task whose execute
// throws is logged and not run again in this process; the other tasks of its
// period go on.
//
// Thread-safe: every operation may be called from any thread, tasks of the
// dispatcher's own units included. join_all on one of the units' threads
// cannot wait for that thread and passes it over; the destructor then waits
// for it (its task may still queue work into its unit), and so must not run
// on one of the units' threads itself.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>
#include <map>
#include <string>

#include "core/task/normal_safe_queue.h"
#include "core/task/task_exec_unit.h"

namespace orvia {

class ORVIA_TASK_API task_dispatcher {
 public:
  // The threads of the real-time unit.
  static constexpr int kRealtimeThreads = 2;

  task_dispatcher();
  // stop_all, then join_all; every unit then waits for the threads that
  // join_all had to pass over before it goes.
  ~task_dispatcher();
  task_dispatcher(const task_dispatcher&) = delete;
  task_dispatcher& operator=(const task_dispatcher&) = delete;

  // Runs `t` about `first_delay_s` seconds from now and then again and again
  // with `period_s` seconds between the end of one cycle and the next. The
  // first task of a period makes and starts the period's unit; a later task
  // of the same period joins its cycle and its first delay is not used.
  void accept_auto_task(int period_s, const task::sptr& t, int first_delay_s);

  // Starts the real-time unit (two workers, log kind 3).
  void start_realtime();
  // Queues `t` to run once on the real-time unit, whichever worker is free;
  // tasks pushed before start_realtime wait until it.
  void push_realtime(const task::sptr& t);

  // Asks every periodic unit, in ascending period order, then the real-time
  // unit to stop. A worker sleeping in a wait task wakes at once; one that
  // runs a task ends after it. Does not wait.
  void stop_all();
  // Stops and joins every periodic unit in ascending period order, then the
  // real-time unit. Units made meanwhile are stopped and joined as well.
  void join_all();

  // Units whose periodic work can be started afresh: accepted as above, and
  // restarted (queued work dropped, workers started anew) all at once.
  void accept_restartable_auto_task(int period_s, const task::sptr& t, int first_delay_s);
  void restart_restartable_units();

  // The number of periodic units made so far.
  size_t periodic_unit_count();

 private:
  typedef std::map<int, task_exec_unit::sptr> unit_map;

  void accept_into(unit_map& units, int period_s, const task::sptr& t, int first_delay_s);
  std::vector<task_exec_unit::sptr> all_periodic_units();

  boost::mutex maps_mutex_;  // guards periodic_units_ and restartable_units_
  unit_map periodic_units_;
  unit_map restartable_units_;
  task_exec_unit realtime_unit_;
  // Handed to every unit as its worker data; the engine does not read it.
  normal_safe_queue<boost::shared_ptr<std::wstring>> worker_data_;
};

}  // namespace orvia
