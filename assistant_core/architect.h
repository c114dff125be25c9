// The assistant's architect: the facade through which a program of the
// assistant line starts the assistant environment and its logs, runs tasks
// on the task engine's worker threads and stops them again.
//
//   orvia::architect::log_init(templates_folder, L"kestin");
//   orvia::main_run_stg stg;
//   orvia::architect arch(L"kestin", &stg);
//   arch.start_work();
//   ... the message loop; tasks through accept_realtime_task / accept_auto_task ...
//   arch.stop_work();
//
// Its operations are called from the host's thread; the dispatcher's queues
// do the locking. Not copyable.
#pragma once

#include <boost/shared_ptr.hpp>
#include <memory>
#include <string>

#include "assistant_core/run_stg.h"
#include "bus/hub_types.h"
#include "core/task/task.h"

namespace orvia {

class architect_impl;

class OSTRAVEL_API architect {
 public:
  // Sets up the three program logs of the process in `folder`: name +
  // "_main.log" (kind 1), "_rt.log" (kind 3) and "_auto.log" (kind 2), each
  // also on the console and the debugger output. The folder must exist.
  static void log_init(const std::wstring& folder, const std::wstring& name);

  // Starts the assistant environment for `world_name` (with no log), sets up
  // the program logs in its logs folder under the world name, and keeps
  // `stg`, which must outlive the architect. Throws logic_err for a null
  // `stg` (before anything starts) and what the environment's start throws.
  architect(const std::wstring& world_name, kestin_run_stg* stg);
  // Stops and joins every worker thread, then destroys the dispatcher.
  ~architect();
  architect(const architect&) = delete;
  architect& operator=(const architect&) = delete;

  // Runs the strategy's start_work, then starts the real-time unit (two
  // workers, log kind 3).
  void start_work();
  // Stops every unit and waits until every worker thread has ended. A task
  // that is serving (the seer task) is asked to stop and ends promptly.
  void stop_work();
  // Runs `t` after `first_delay_s` seconds and then every `period_s`
  // seconds, on the unit of that period (one thread per distinct period).
  void accept_auto_task(int period_s, boost::shared_ptr<task> t, int first_delay_s);
  // Queues `t` on the real-time unit when `run_kind` is
  // task_def::realtime_run; any other kind is refused with an error line on
  // the main log and the task is dropped.
  void accept_realtime_task(boost::shared_ptr<task> t, task_def::task_run_t run_kind);

  // The number of periodic units made so far.
  size_t periodic_unit_count();

 private:
  std::unique_ptr<architect_impl> impl_;
  kestin_run_stg* stg_;  // borrowed
};

}  // namespace orvia
