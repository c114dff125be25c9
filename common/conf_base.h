// The base of every configuration record and the companion type names the
// records share.
#pragma once

#include <string>

#include "common/type_defs.h"

namespace orvia {

// A configuration record: a plain value that writes itself as JSON text.
// Records hold no lock; whoever shares one between threads guards it.
struct ORVIA_SHARED_TYPE conf_base {
  // The record's JSON text, UTF-8 without byte-order mark, exactly as the
  // configuration files hold it.
  virtual std::string to_string() const = 0;
  virtual ~conf_base() = default;
};

}  // namespace orvia
