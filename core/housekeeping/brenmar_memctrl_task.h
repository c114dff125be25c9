// Keeps the host process small: unloads the COM servers no longer in use and
// gives the heap's free memory back to the system. The normal run strategy
// runs it every five seconds for the life of the platform.
//
// Thread-safe: no state.
#pragma once

#include "core/task/report_able.h"
#include "core/task/task.h"

namespace orvia {

class CULMETH_API brenmar_memctrl_task : public task, public no_report_task {
 public:
  // co_free_unused_libraries, then trim_working_set; their results are not
  // examined. Always true; the log is not used.
  bool execute(xlogger_holder* log) override;
  // Nothing to stop; true.
  bool stop_execute(bool stop_for_good) override;
};

}  // namespace orvia
