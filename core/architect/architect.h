// The platform's architect: the facade through which the host program
// starts the platform core, runs tasks on its task engine, passes logins on,
// reaches cube hosting and stops everything.
//
//   orvia::main_run_stg stg;
//   orvia::architect arch(L"velmora_brenmar", &stg);  // environment, logs, services
//   arch.start_work();                                // periodic tasks, real-time unit, ping
//   if (arch.need_login()) arch.accept_realtime_task(login_task, orvia::task_def::realtime_run);
//   arch.get_morpheus()->load_all_cubes();
//   ...
//   arch.stop_work();
//
// Called from the host's thread; tasks may also be handed over from other
// threads (hub signals 20 and 21). Not copyable: it owns its implementation.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <memory>
#include <string>

#include "bus/hub_types.h"
#include "common/cube_item.h"
#include "common/user_profile.h"
#include "core/architect/run_stg.h"

namespace orvia {

class architect_impl;
class morpheus;
class task;

class CULMETH_API architect {
 public:
  // Sets up the three program logs in `folder` (which must exist): world
  // name + "_main.log" (kind 1), "_rt.log" (kind 3), "_auto.log" (kind 2), in
  // that order, each also on the console and the debugger output. The
  // constructor calls it itself; a host need not.
  static void brenmar_log_init(const std::wstring& folder, const std::wstring& world_name);

  // Keeps `stg` (borrowed: it must outlive the architect) and builds the
  // implementation (see architect_impl). Throws logic_err for a null `stg`
  // before anything starts, and what the environment's start throws.
  architect(const std::wstring& world_name, brenmar_run_stg* stg);
  // Stops and joins whatever still runs, unpublishes the services and frees
  // the implementation; the strategy is not touched.
  ~architect();
  architect(const architect&) = delete;
  architect& operator=(const architect&) = delete;

  // The strategy's start_work, then the real-time unit (two workers, log
  // kind 3), which runs the queued ping task first.
  void start_work();
  // brenmar_env::need_login. Throws conf_err for a damaged system_conf.json.
  bool need_login();
  // brenmar_env::on_login_suc with `profile`.
  void on_login_suc(user_profile* profile);
  // Runs `t` after `first_delay_s` seconds and then with `period_s` seconds
  // between runs, on the unit of that period (one thread per period).
  void accept_auto_task(int period_s, boost::shared_ptr<task> t, int first_delay_s);
  // Run kind 1 queues `t` on the real-time unit; any other kind is refused
  // with an error line on the main log and the task is dropped unrun.
  void accept_realtime_task(boost::shared_ptr<task> t, task_def::task_run_t run_kind);
  // The cube hosting facade; valid for the architect's life.
  morpheus* get_morpheus();
  // Stops and joins every task thread, then unloads every cube. Tasks
  // accepted afterwards are queued but do not run (a new period gets a new
  // unit that does).
  void stop_work();

  // The number of periodic units made so far.
  std::size_t periodic_unit_count();
  // The installed cubes as the cube auto-upgrade task last listed them.
  cube_item::sptr_vector_t cloud_cubes();

 private:
  std::unique_ptr<architect_impl> impl_;
  brenmar_run_stg* stg_;  // borrowed
};

}  // namespace orvia
