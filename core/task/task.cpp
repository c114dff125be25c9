/*
 * Takes a task's ordering key from its dynamic type; a null pointer gets the lowest key too.
 */
#include "core/task/task.h"

#include <limits>

namespace orvia {

std::int64_t queue_priority(const boost::shared_ptr<task>& item) {
  auto* ordered = dynamic_cast<priority_task*>(item.get());
  return ordered ? ordered->order_key() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace orvia
