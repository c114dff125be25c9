// The time notices are stamped with and expire by: seconds since
// 1970-01-01 UTC, 64-bit.
#pragma once

#include <cstdint>
#include <ctime>

namespace orvia {

inline std::int64_t notice_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace orvia
