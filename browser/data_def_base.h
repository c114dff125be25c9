// The base of the browser's stored records (farm rows, managed accounts).
#pragma once

namespace orvia {

class data_def_base {
 public:
  virtual ~data_def_base() = default;
  // Stores the record where it belongs; true when done.
  virtual bool save() = 0;
};

}  // namespace orvia
