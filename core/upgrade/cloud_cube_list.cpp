/*
 * Guards a vector of shared pointers with one mutex, which replacing, copying and counting each
 * take; clear is an assign of nothing.
 */
#include "core/upgrade/cloud_cube_list.h"

#include <utility>

namespace orvia {

void cloud_cube_list::assign(cube_item::sptr_vector_t items) {
  std::lock_guard<std::mutex> guard(mutex_);
  // The old entries move into the parameter, which is destroyed only after the guard has unlocked.
  items_.swap(items);
}

void cloud_cube_list::clear() { assign({}); }

cube_item::sptr_vector_t cloud_cube_list::copy() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return items_;
}

std::size_t cloud_cube_list::size() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return items_.size();
}

}  // namespace orvia
