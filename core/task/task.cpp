#include "core/task/task.h"

#include <climits>

namespace orvia {

int queue_priority(const boost::shared_ptr<task>& item) {
  auto* ordered = dynamic_cast<priority_task*>(item.get());
  return ordered ? ordered->priority() : INT_MIN;
}

}  // namespace orvia
