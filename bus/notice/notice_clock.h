// The time notices are stamped with and expire by: seconds since
// 1970-01-01 UTC, 64-bit.
#pragma once

#include <cstdint>

#include "common/str_utls.h"

namespace orvia {

inline std::int64_t notice_now() { return current_time(); }

}  // namespace orvia
