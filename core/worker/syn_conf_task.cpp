/*
 * Defines the destructor out of line, so the class's vtable is emitted here.
 */
#include "core/worker/syn_conf_task.h"

namespace orvia {

syn_conf_task::~syn_conf_task() = default;

}  // namespace orvia
