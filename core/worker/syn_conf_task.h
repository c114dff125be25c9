// A task kind that the platform core declares for configuration syncing.
// Nothing derives from it or creates it yet; it stays abstract.
#pragma once

#include "core/task/report_able.h"
#include "core/task/task.h"

namespace orvia {

class CULMETH_API syn_conf_task : public task, public no_report_task {
 public:
  ~syn_conf_task() override;
};

}  // namespace orvia
