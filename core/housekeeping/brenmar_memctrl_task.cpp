/*
 * A run unloads idle COM servers before it trims, so memory given up by the unloading can be
 * trimmed too.
 */
#include "core/housekeeping/brenmar_memctrl_task.h"

#include "common/file_utls.h"
#include "platform/com/com_library.h"

namespace orvia {

bool brenmar_memctrl_task::execute(xlogger_holder* /*log*/) {
  platform::co_free_unused_libraries();
  trim_working_set();
  return true;
}

bool brenmar_memctrl_task::stop_execute(bool /*stop_for_good*/) { return true; }

}  // namespace orvia
