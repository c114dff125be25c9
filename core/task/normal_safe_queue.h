// The first-in, first-out safe queue (see safe_queue.h). A class of its own
// may derive from it (the notice queue does) and override any operation.
#pragma once

#include <deque>

#include "core/task/safe_queue_core.h"

namespace orvia {

template <class T>
class ORVIA_TASK_API normal_safe_queue : public safe_queue_core<T, std::deque<T>> {
 protected:
  T& next_item() override { return this->items_.front(); }
  void remove_next() override { this->items_.pop_front(); }
};

}  // namespace orvia
