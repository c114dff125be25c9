// The host side's task over the worker program: starts the worker while the
// shared block says it is not running, waits on the block's condition while
// it runs, and asks the worker's window to close when the platform stops
// (hub signal 19) or a cube is installed or removed (signals 10 and 8).
//
// Constructed and scheduled by the host program. Thread-safe: execute runs
// on one task thread; stop_execute and the hub slots may come from any
// thread. A worker that dies holding the block's lock blocks none of them
// (the lock is robust), nor does a lock left unrecoverable (a taker that
// found its holder dead and gave it back without making it usable): then
// execute logs and returns, and the stop still writes state 2 and wakes
// every waiter. The hub slots are disconnected when the task is destroyed;
// the master must outlive the task.
#pragma once

#include <atomic>
#include <boost/signals2/connection.hpp>
#include <vector>

#include "core/task/report_able.h"
#include "core/task/task.h"
#include "core/worker/sync_block.h"
#include "core/worker/worker_data.h"

namespace orvia {

struct cube_item;

class CULMETH_API worker_admin_task : public task, public no_report_task {
 public:
  // Keeps `master` (not owned) and connects close_worker to hub signal 19
  // and close_worker2 to signals 10 and 8, each at the back.
  explicit worker_admin_task(sync_master<worker_data>* master);
  ~worker_admin_task() override;
  worker_admin_task(const worker_admin_task&) = delete;
  worker_admin_task& operator=(const worker_admin_task&) = delete;

  // After a stop: nothing. State 0: starts the worker, unless the worker
  // this task started last is still alive. State 1: waits once on the
  // block's condition. A lock that cannot be taken is logged (once per
  // task) and nothing else is done. Always true; the log is not used.
  bool execute(xlogger_holder* log) override;
  // The first call sets the state to 2 and wakes every waiter, under the
  // block's lock, or without it when the lock cannot be taken (logged);
  // later calls do nothing. Returns true; throws nothing for the lock.
  bool stop_execute(bool stop_for_good) override;

  // Starts "Velmora_worker.exe" from the host program's folder, without
  // waiting for it; true when it started. A failure is logged.
  bool start_worker();
  // When the state is not 0, posts WM_COMMAND IDCANCEL to the worker's
  // window; a post that fails is logged. Takes no lock: never waits.
  void close_worker();
  void close_worker2(cube_item* unused);

  // The process id of the worker this task started last; 0 before any.
  long last_worker_pid() const { return last_worker_pid_.load(); }

 private:
  // State 2 written whole, every waiter woken, the task stopped.
  void mark_stopped();

  std::atomic<bool> stopped_{false};
  std::atomic<bool> lock_failure_told_{false};
  sync_master<worker_data>* master_;
  std::atomic<long> last_worker_pid_{0};
  std::vector<boost::signals2::scoped_connection> connections_;
};

}  // namespace orvia
