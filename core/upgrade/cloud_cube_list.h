// The installed cubes as the cloud catalogue last listed them: filled by the
// hourly cube auto-upgrade task on its periodic thread, read by the host on
// its own. The architect owns one and lends it to the task.
//
// Thread-safe: one lock guards the list; readers take a copy of it.
#pragma once

#include <cstddef>
#include <mutex>

#include "common/cube_item.h"

namespace orvia {

class CULMETH_API cloud_cube_list {
 public:
  cloud_cube_list() = default;
  cloud_cube_list(const cloud_cube_list&) = delete;
  cloud_cube_list& operator=(const cloud_cube_list&) = delete;

  // Replaces the whole list.
  void assign(cube_item::sptr_vector_t items);
  void clear();
  // A copy of the list; the entries are shared with the list.
  cube_item::sptr_vector_t copy() const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;  // guards items_
  cube_item::sptr_vector_t items_;
};

}  // namespace orvia
