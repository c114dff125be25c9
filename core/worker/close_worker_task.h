// The worker side's task: asks the worker's own window (as the shared block
// names it) to close with WM_COMMAND IDCANCEL.
//
// Constructed by the worker program. Copies share the slaver, which must
// outlive them.
#pragma once

#include "core/task/report_able.h"
#include "core/task/task.h"
#include "core/worker/sync_block.h"
#include "core/worker/worker_data.h"

namespace orvia {

class CULMETH_API close_worker_task : public task, public no_report_task {
 public:
  explicit close_worker_task(sync_slaver<worker_data>* slaver);
  close_worker_task(const close_worker_task& other);
  close_worker_task& operator=(const close_worker_task& other);

  // Posts WM_COMMAND IDCANCEL to the block's worker window, whatever the
  // state; a post that fails is logged. Always true.
  bool execute(xlogger_holder* log) override;
  // Nothing to stop; true.
  bool stop_execute(bool stop_for_good) override;

 private:
  sync_slaver<worker_data>* slaver_;
};

}  // namespace orvia
