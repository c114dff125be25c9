// The safe queue that hands out the item of greatest priority first (see
// safe_queue.h). Items are kept in push order and sorted, stably, only when
// one is looked at or taken, so equal priorities come out in push order.
//
// The priority of an item is queue_priority(item), found by argument-
// dependent lookup; by default item->priority(). For shared task pointers,
// task.h gives the 64-bit order key of a priority_task and the lowest key
// otherwise.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/task/safe_queue_core.h"

namespace orvia {

template <class T>
std::int64_t queue_priority(const T& item) {
  return item->priority();
}

template <class T>
class ORVIA_TASK_API priority_safe_queue : public safe_queue_core<T, std::vector<T>> {
 protected:
  T& next_item() override {
    std::stable_sort(this->items_.begin(), this->items_.end(),
                     [](const T& a, const T& b) { return queue_priority(a) > queue_priority(b); });
    return this->items_.front();
  }
  void remove_next() override { this->items_.erase(this->items_.begin()); }
};

}  // namespace orvia
